// Files on Windows: disk files mapped with a file mapping, everything else
// (pipes, the console) read with ReadFile; output written with WriteFile.
#include <windows.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <tslv/cpp/detail/file.hpp>

#include "cpp/file_error.h"

namespace tslv::detail {
namespace {

// The system's error as its calls' HRESULT would carry it.
std::int32_t CodeOf(DWORD error) {
  if (error == ERROR_SUCCESS) return static_cast<std::int32_t>(0x80004005u);  // E_FAIL
  return static_cast<std::int32_t>((error & 0xFFFFu) | 0x80070000u);
}

// The system's own words for the error, as UTF-8, without the line end.
std::string ReasonOf(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length != 0) {
    const int size = static_cast<int>(length);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      reason.resize(static_cast<std::size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, 0, text, size, reason.data(), bytes, nullptr, nullptr);
    }
  }
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return reason;
}

[[noreturn]] void Fail(DWORD error, bool writing, const std::string& name) {
  ThrowFileError(CodeOf(error), writing ? "write" : "read", name, ReasonOf(error));
}

// ReadFile and WriteFile take a DWORD count; a GiB at a time is plenty.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// A disk file's view; `start` is where reading stood when it was opened
// (standard input may have been read from before).
class MappedInput final : public InputFile {
 public:
  MappedInput(const void* view, std::size_t length, std::size_t start)
      : view_(view), length_(length), start_(start) {
    assert(start_ <= length_);
  }
  ~MappedInput() override {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
  }

  bool mapped() const noexcept override { return true; }
  std::span<const std::uint8_t> mapping() const noexcept override {
    if (view_ == nullptr) return {};
    return {static_cast<const std::uint8_t*>(view_) + start_, length_ - start_};
  }
  std::size_t read(std::uint8_t*, std::size_t) override {
    assert(false && "read() of a mapped input");
    return 0;
  }
  std::uint64_t skip(std::uint64_t) override {
    assert(false && "skip() of a mapped input");
    return 0;
  }

 private:
  const void* view_;
  std::size_t length_;
  std::size_t start_;
};

// Anything read in pieces: a pipe, the console, a disk file that was not
// mapped. Only a disk file is skipped by moving the file pointer.
class HandleInput final : public InputFile {
 public:
  HandleInput(HANDLE handle, bool owned, DWORD type, std::string name)
      : handle_(handle), owned_(owned), type_(type), name_(std::move(name)) {}
  ~HandleInput() override {
    if (owned_) ::CloseHandle(handle_);
  }

  bool mapped() const noexcept override { return false; }
  std::span<const std::uint8_t> mapping() const noexcept override { return {}; }

  std::size_t read(std::uint8_t* to, std::size_t n) override {
    assert(n > 0);
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(handle_, to, static_cast<DWORD>(std::min(n, kMaxPiece)), &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer left
        Fail(error, false, name_);
      }
      // A pipe's writer may write nothing at all; only a closed pipe ends it.
      if (got != 0 || type_ != FILE_TYPE_PIPE) return got;
    }
  }

  std::uint64_t skip(std::uint64_t n) override {
    if (type_ == FILE_TYPE_DISK) return Seek(n);
    std::uint8_t dropped[16384];
    std::uint64_t done = 0;
    while (done < n) {
      const std::size_t got = read(
          dropped, static_cast<std::size_t>(std::min<std::uint64_t>(n - done, sizeof dropped)));
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  // The file may have grown since it was opened: its size now bounds the step.
  std::uint64_t Seek(std::uint64_t n) {
    LARGE_INTEGER zero{}, at{}, size{};
    if (!::SetFilePointerEx(handle_, zero, &at, FILE_CURRENT) || !::GetFileSizeEx(handle_, &size)) {
      Fail(::GetLastError(), false, name_);
    }
    const std::uint64_t left =
        size.QuadPart > at.QuadPart ? static_cast<std::uint64_t>(size.QuadPart - at.QuadPart) : 0;
    LARGE_INTEGER step{};
    step.QuadPart = static_cast<LONGLONG>(std::min(n, left));
    if (!::SetFilePointerEx(handle_, step, nullptr, FILE_CURRENT)) {
      Fail(::GetLastError(), false, name_);
    }
    return static_cast<std::uint64_t>(step.QuadPart);
  }

  HANDLE handle_;
  bool owned_;
  DWORD type_;
  std::string name_;
};

// A disk file's view from where reading stands, or null where the file is
// too large for the address space or the system will not map it.
std::unique_ptr<InputFile> Map(HANDLE handle) {
  LARGE_INTEGER zero{}, at{}, size{};
  if (!::GetFileSizeEx(handle, &size) || !::SetFilePointerEx(handle, zero, &at, FILE_CURRENT) ||
      static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max()) {
    return nullptr;
  }
  const auto length = static_cast<std::size_t>(size.QuadPart);
  const auto start = std::min(static_cast<std::size_t>(at.QuadPart), length);
  // The system maps no empty file; nor need it.
  if (start == length) return std::make_unique<MappedInput>(nullptr, 0, 0);
  HANDLE mapping = ::CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return nullptr;
  const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ::CloseHandle(mapping);  // the view keeps the mapping
  if (view == nullptr) return nullptr;
  try {
    return std::make_unique<MappedInput>(view, length, start);
  } catch (...) {
    ::UnmapViewOfFile(view);
    throw;
  }
}

std::unique_ptr<InputFile> OpenHandle(HANDLE handle, bool owned, std::string name) {
  ::SetLastError(ERROR_SUCCESS);
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) {
    const DWORD error = ::GetLastError();
    if (owned) ::CloseHandle(handle);
    Fail(error, false, name);
  }
  std::unique_ptr<InputFile> input;
  try {
    if (type == FILE_TYPE_DISK) input = Map(handle);
    if (!input)
      input = std::make_unique<HandleInput>(handle, owned, type, std::move(name));
    else if (owned)
      ::CloseHandle(handle);  // the view outlives the handle
  } catch (...) {
    if (owned) ::CloseHandle(handle);
    throw;
  }
  return input;
}

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::filesystem::path& path) {
  std::string name = NameOf(path);
  // Others may read the file meanwhile, but not change it under the view.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(::GetLastError(), false, name);
  return OpenHandle(handle, true, std::move(name));
}

std::unique_ptr<InputFile> InputFile::standard_input() {
  HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) Fail(::GetLastError(), false, "standard input");
  if (handle == nullptr) Fail(ERROR_INVALID_HANDLE, false, "standard input");  // none given
  return OpenHandle(handle, false, "standard input");
}

namespace {

class HandleOutput final : public OutputFile {
 public:
  HandleOutput(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  ~HandleOutput() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  void write(const std::uint8_t* bytes, std::size_t n) override {
    assert(handle_ != INVALID_HANDLE_VALUE && "write() after close()");
    while (n > 0) {
      DWORD put = 0;
      if (!::WriteFile(handle_, bytes, static_cast<DWORD>(std::min(n, kMaxPiece)), &put, nullptr)) {
        Fail(::GetLastError(), true, name_);
      }
      bytes += put;
      n -= put;
    }
  }

  void close() override {
    assert(handle_ != INVALID_HANDLE_VALUE && "close() twice");
    if (!::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) {
      Fail(::GetLastError(), true, name_);
    }
  }

 private:
  HANDLE handle_;
  std::string name_;
};

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::filesystem::path& path) {
  std::string name = NameOf(path);
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(::GetLastError(), true, name);
  try {
    return std::make_unique<HandleOutput>(handle, std::move(name));
  } catch (...) {
    ::CloseHandle(handle);
    throw;
  }
}

}  // namespace tslv::detail
