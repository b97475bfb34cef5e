// Files on POSIX: regular files mapped with mmap, everything else read
// with read(2); output written with write(2).
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include <tslv/cpp/detail/file.hpp>

#include "cpp/file_error.h"
#include "cpp/file_posix.h"

namespace tslv::detail {
namespace {

constexpr std::int32_t Code(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

// The platform's code for what errno says, as its own file calls would
// return it for the same failure.
std::int32_t CodeOf(int error, bool writing) {
  switch (error) {
    case ENOENT:
      return Code(0x80070002u);  // ERROR_FILE_NOT_FOUND
    case ENOTDIR:
      return Code(0x80070003u);  // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE:
      return Code(0x80070004u);  // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EISDIR:  // the system refuses a folder opened as a file so
    case EROFS:
      return Code(0x80070005u);  // E_ACCESSDENIED
    case EBADF:
      return Code(0x80070006u);  // E_HANDLE
    case ENOMEM:
      return Code(0x8007000Eu);  // E_OUTOFMEMORY
    case EIO:
      return writing ? Code(0x8007001Du) : Code(0x8007001Eu);  // ERROR_WRITE_FAULT, _READ_FAULT
    case EINVAL:
      return Code(0x80070057u);  // E_INVALIDARG
    case ENOSPC:
    case EDQUOT:
      return Code(0x80070070u);  // ERROR_DISK_FULL
    case ENAMETOOLONG:
      return Code(0x800700CEu);  // ERROR_FILENAME_EXCED_RANGE
    default:
      return Code(0x80004005u);  // E_FAIL
  }
}

[[noreturn]] void Fail(int error, bool writing, const std::string& name) {
  ThrowFileError(CodeOf(error, writing), writing ? "write" : "read", name,
                 std::generic_category().message(error));
}

// read(2) and write(2) take at most this much at once.
constexpr std::size_t kMaxPiece = std::numeric_limits<ssize_t>::max();

// A regular file mapped whole; `start` is where reading stood when it was
// opened (standard input may have been read from before).
class MappedInput final : public InputFile {
 public:
  MappedInput(void* base, std::size_t length, std::size_t start)
      : base_(base), length_(length), start_(start) {
    assert(start_ <= length_);
  }
  ~MappedInput() override {
    if (length_ != 0) ::munmap(base_, length_);
  }

  bool mapped() const noexcept override { return true; }
  std::span<const std::uint8_t> mapping() const noexcept override {
    if (length_ == 0) return {};
    return {static_cast<const std::uint8_t*>(base_) + start_, length_ - start_};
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
  void* base_;
  std::size_t length_;
  std::size_t start_;
};

// Anything read in pieces: a pipe, a terminal, a special file, a regular
// file that was not mapped. Only a regular file with a size is skipped by
// seeking; the size of other files (a device's 0) says nothing of their end.
class DescriptorInput final : public InputFile {
 public:
  DescriptorInput(int fd, bool owned, std::string name, bool seekable)
      : fd_(fd), owned_(owned), seekable_(seekable), name_(std::move(name)) {}
  ~DescriptorInput() override {
    if (owned_) ::close(fd_);
  }

  bool mapped() const noexcept override { return false; }
  std::span<const std::uint8_t> mapping() const noexcept override { return {}; }

  std::size_t read(std::uint8_t* to, std::size_t n) override {
    assert(n > 0);
    for (;;) {
      const ssize_t got = ::read(fd_, to, std::min(n, kMaxPiece));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Fail(errno, false, name_);
    }
  }

  std::uint64_t skip(std::uint64_t n) override {
    if (seekable_) return Seek(n);
    std::array<std::uint8_t, 16384> dropped;
    std::uint64_t done = 0;
    while (done < n) {
      const std::size_t got =
          read(dropped.data(),
               static_cast<std::size_t>(std::min<std::uint64_t>(n - done, dropped.size())));
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  // The file may have grown since it was opened: its size now bounds the step.
  std::uint64_t Seek(std::uint64_t n) {
    struct stat status;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ::fstat(fd_, &status) != 0) Fail(errno, false, name_);
    const std::uint64_t left =
        status.st_size > at ? static_cast<std::uint64_t>(status.st_size - at) : 0;
    const std::uint64_t step = std::min(n, left);
    if (::lseek(fd_, static_cast<off_t>(step), SEEK_CUR) < 0) Fail(errno, false, name_);
    return step;
  }

  int fd_;
  bool owned_;
  bool seekable_;
  std::string name_;
};

// Closes an owned descriptor unless released.
class DescriptorGuard {
 public:
  DescriptorGuard(int fd, bool owned) : fd_(owned ? fd : -1) {}
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  ~DescriptorGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Release() { fd_ = -1; }

 private:
  int fd_;
};

// A regular file of size 0 may still hold data the system makes as it is
// read (most of /proc): only a read tells. pread leaves the position be.
bool ReallyEmpty(int fd, off_t at) {
  std::uint8_t byte;
  for (;;) {
    const ssize_t got = ::pread(fd, &byte, 1, at);
    if (got >= 0) return got == 0;
    if (errno != EINTR) return false;  // let reading meet the failure
  }
}

}  // namespace

std::unique_ptr<InputFile> OpenDescriptor(int fd, bool owned, std::string name, bool may_map) {
  DescriptorGuard guard(fd, owned);
  struct stat status;
  if (::fstat(fd, &status) != 0) Fail(errno, false, name);
  if (S_ISDIR(status.st_mode)) Fail(EISDIR, false, name);
  std::unique_ptr<InputFile> input;
  if (S_ISREG(status.st_mode) && may_map) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (at >= 0 && size <= std::numeric_limits<std::size_t>::max()) {
      const auto length = static_cast<std::size_t>(size);
      const auto start = std::min(static_cast<std::size_t>(at), length);
      if (length == 0 || start == length) {
        if (ReallyEmpty(fd, at)) input = std::make_unique<MappedInput>(nullptr, 0, 0);
      } else if (void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
                 base != MAP_FAILED) {
        ::madvise(base, length, MADV_SEQUENTIAL);  // only a hint: its failure changes nothing
        try {
          input = std::make_unique<MappedInput>(base, length, start);
        } catch (...) {
          ::munmap(base, length);
          throw;
        }
      }
    }
  }
  if (input) return input;  // the mapping outlives the descriptor, which the guard closes
  const bool seekable = S_ISREG(status.st_mode) && status.st_size > 0;
  input = std::make_unique<DescriptorInput>(fd, owned, std::move(name), seekable);
  guard.Release();
  return input;
}

std::unique_ptr<InputFile> InputFile::open(const std::filesystem::path& path) {
  std::string name = NameOf(path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a FIFO waits here for its writer
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(errno, false, name);
  return OpenDescriptor(fd, true, std::move(name));
}

std::unique_ptr<InputFile> InputFile::standard_input() {
  return OpenDescriptor(STDIN_FILENO, false, "standard input");
}

namespace {

class DescriptorOutput final : public OutputFile {
 public:
  DescriptorOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~DescriptorOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void write(const std::uint8_t* bytes, std::size_t n) override {
    assert(fd_ >= 0 && "write() after close()");
    while (n > 0) {
      const ssize_t put = ::write(fd_, bytes, std::min(n, kMaxPiece));
      if (put < 0) {
        if (errno == EINTR) continue;
        Fail(errno, true, name_);
      }
      bytes += put;
      n -= static_cast<std::size_t>(put);
    }
  }

  void close() override {
    assert(fd_ >= 0 && "close() twice");
    const int fd = std::exchange(fd_, -1);
    // After EINTR the descriptor is gone all the same, and the data written.
    if (::close(fd) != 0 && errno != EINTR) Fail(errno, true, name_);
  }

 private:
  int fd_;
  std::string name_;
};

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::filesystem::path& path) {
  std::string name = NameOf(path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(errno, true, name);
  DescriptorGuard guard(fd, true);
  auto output = std::make_unique<DescriptorOutput>(fd, std::move(name));
  guard.Release();
  return output;
}

}  // namespace tslv::detail
