// What each system's files share: the failure they throw, worded alike.
#ifndef TSLV_CPP_FILE_ERROR_H_
#define TSLV_CPP_FILE_ERROR_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tslv::detail {

// A file's name in messages: its path as UTF-8.
std::string NameOf(const std::filesystem::path& path);

// tslv::Error(Fault::failure, code, "cannot <verb> <name>: <reason>").
[[noreturn]] void ThrowFileError(std::int32_t code, std::string_view verb, std::string_view name,
                                 std::string_view reason);

}  // namespace tslv::detail

#endif  // TSLV_CPP_FILE_ERROR_H_
