// Streams over files, from the platform's file stream (the system's on
// Windows), for readers and writers of files.
#ifndef TSLV_CPP_FILES_HPP_
#define TSLV_CPP_FILES_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <filesystem>
#include <string>

#include <tslv/tslv.h>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/instance.hpp>

namespace tslv::detail {

// A stream reading the file, or writing it anew.
inline ComPtr<IStream> OpenFileStream(const std::filesystem::path& path, bool write) {
  const DWORD mode =
      write ? STGM_CREATE | STGM_WRITE | STGM_SHARE_DENY_WRITE : STGM_READ | STGM_SHARE_DENY_WRITE;
#ifdef _WIN32
  const std::wstring name = path.wstring();
#else
  const std::u16string name = path.u16string();
#endif
  ComPtr<IStream> stream;
  const HRESULT hr = SHCreateStreamOnFileEx(name.c_str(), mode, FILE_ATTRIBUTE_NORMAL,
                                            write ? TRUE : FALSE, nullptr, stream.put());
  if (FAILED(hr)) {
    const std::u8string utf8 = path.u8string();
    throw Error(Fault::failure, hr,
                std::string(write ? "cannot write " : "cannot read ") +
                    std::string(utf8.begin(), utf8.end()));
  }
  return stream;
}

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_FILES_HPP_
