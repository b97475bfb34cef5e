/*
 * Gives the POSIX and Windows file code their common base-class destructors, and turns a path and
 * an error code into the exception both throw.
 */
#include <tslv/cpp/detail/file.hpp>

#include <string>

#include <tslv/cpp/error.hpp>

#include "cpp/file_error.h"

namespace tslv::detail {

// The classes' one out-of-line function, so that their tables live here.
InputFile::~InputFile() = default;
OutputFile::~OutputFile() = default;

std::string NameOf(const std::filesystem::path& path) {
  // In C++20 this yields char8_t units, which std::string does not accept directly, so the bytes
  // are copied one by one, unchanged.
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

void ThrowFileError(std::int32_t code, std::string_view verb, std::string_view name,
                    std::string_view reason) {
  std::string text = "cannot ";
  text.append(verb).append(" ").append(name).append(": ").append(reason);
  throw Error(Fault::failure, code, text);
}

}  // namespace tslv::detail
