/*
 * Keeps a view of the input being run while a CurrentInput is in scope, so that Fail can print the
 * broken check and then the whole input as hex before it aborts.
 */
#include "fuzz/fuzz_check.h"

#include <cstdlib>
#include <iostream>

namespace tslv::fuzz {
namespace {

// A view, not a copy: the bytes must outlive the CurrentInput.
std::span<const std::uint8_t> g_input;

}  // namespace

CurrentInput::CurrentInput(const std::uint8_t* data, std::size_t size) { g_input = {data, size}; }
CurrentInput::~CurrentInput() { g_input = {}; }

void PrintHex(const char* title, std::span<const std::uint8_t> bytes) {
  std::cerr << title << " (" << bytes.size() << " bytes, hex):\n ";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::cerr << (i != 0 && i % 32 == 0 ? "\n  " : " ") << Hex(bytes[i]);
  }
  std::cerr << "\n";
}

void Fail(const char* file, int line, const char* condition, const std::string& what) {
  std::cerr << "\n"
            << file << ":" << line << ": check failed: " << condition << "\n  " << what << "\n";
  PrintHex("reproducer", g_input);
  std::cerr.flush();
  std::abort();
}

}  // namespace tslv::fuzz
