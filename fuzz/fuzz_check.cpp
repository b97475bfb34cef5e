#include "fuzz/fuzz_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tslv::fuzz {
namespace {

std::span<const std::uint8_t> g_input;

}  // namespace

CurrentInput::CurrentInput(const std::uint8_t* data, std::size_t size) { g_input = {data, size}; }
CurrentInput::~CurrentInput() { g_input = {}; }

void PrintHex(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(stderr, "%s%02X", i == 0 ? "" : (i % 32 == 0 ? "\n  " : " "), bytes[i]);
  }
  std::fprintf(stderr, "\n");
}

void Fail(const char* file, int line, const char* condition, const char* format, ...) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n  ", file, line, condition);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\nreproducer (%zu bytes, hex):\n  ", g_input.size());
  PrintHex(g_input);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tslv::fuzz
