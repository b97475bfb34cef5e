// The parts of registration each system does its own way, in
// registration_posix.cpp or registration_windows.cpp as the build selects.
#ifndef TSLV_SERVER_REGISTRATION_SYSTEM_H_
#define TSLV_SERVER_REGISTRATION_SYSTEM_H_

#include <string>
#include <string_view>

#include <tslv/tslv.h>

namespace tslv {

// The registrar script the module carries, as 8-bit text.
HRESULT ModuleRegistrarScript(std::string_view* script);

// Whether the view of the registry that hosts of the other bitness read
// gives the class an in-process server; false where there is no such view.
bool ClassRegisteredInOtherView(REFCLSID clsid);

// A help file's path up to and including its last separator (backslash,
// slash or colon); nothing without one.
template <typename Char>
std::basic_string<Char> DirectoryOf(std::basic_string_view<Char> file, bool* present) {
  static constexpr Char kSeparators[] = {'\\', '/', ':', 0};
  const std::size_t end = file.find_last_of(kSeparators);
  *present = end != std::basic_string_view<Char>::npos;
  return *present ? std::basic_string<Char>(file.substr(0, end + 1)) : std::basic_string<Char>();
}

}  // namespace tslv

#endif  // TSLV_SERVER_REGISTRATION_SYSTEM_H_
