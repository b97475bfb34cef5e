// A stream over a file descriptor.
//
// Reads go through a buffer of their own, because the component reads a
// value of one to eight bytes per call; writes go to the file at once, so
// that a failing write is reported by the Write that made it. The stream
// keeps its own position and reads and writes at it with pread/pwrite, so
// a Seek costs no system call.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <tslv/platform/memory.h>
#include <tslv/platform/shlwapi.h>
#include <tslv/stream_base.h>

#include "platform/utf8_text.h"

namespace {

// Also the threshold at which Read goes straight to the file, and the chunk size of CopyTo.
constexpr std::size_t kReadBufferSize = 64 * 1024;
// Positions are kept unsigned but handed to the system as off_t. Holding them to this bound keeps
// the casts in pread, pwrite and ftruncate from turning negative.
constexpr ULONGLONG kMaximumPosition = std::numeric_limits<off_t>::max();

constexpr HRESULT kFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kPathNotFound = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
constexpr HRESULT kAccessDenied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);

// What opening a file reports, in the system's own terms. A missing file
// whose folder is missing too is a missing path there.
HRESULT OpenFailure(int error, const std::string& path) {
  // For ENOENT on "/a/b.txt" the folder "/a" is looked up: if it is a directory, only the file is
  // missing; otherwise the path is. A bare name or one directly under the root has no folder worth
  // checking, so the file is what is missing.
  switch (error) {
    case ENOENT: {
      const std::size_t slash = path.find_last_of('/');
      if (slash == std::string::npos || slash == 0) return kFileNotFound;
      struct stat folder;
      return ::stat(path.substr(0, slash).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)
                 ? kFileNotFound
                 : kPathNotFound;
    }
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EEXIST:
      return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    case EMFILE:
    case ENFILE:
      return HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
    case ENAMETOOLONG:
      return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    case ENOSPC:
    case EDQUOT:
      return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

// Shared by Write and SetSize. A file size limit (EFBIG) or a used-up quota counts as a full
// medium, like a full disk.
HRESULT WriteFailure(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

FILETIME FileTimeOf(const struct timespec& time) {
  // 100-nanosecond intervals since 1 January 1601.
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  // One second is 10,000,000 ticks, so 1 January 1970 gives 116444736000000000, split into high
  // 0x019DB1DE and low 0xD53E8000. Times before 1601 come out negative and are clamped to 0 before
  // the unsigned split.
  const std::int64_t ticks =
      (static_cast<std::int64_t>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000 +
      time.tv_nsec / 100;
  const auto bits = static_cast<std::uint64_t>(std::max<std::int64_t>(ticks, 0));
  return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

// The position and the buffered window are independent: Seek moves only position_, Read checks
// whether the window covers it, and Write and SetSize discard a window they may have made stale.
// No lock guards either. The destructor is private, so outside code cannot delete a stream
// directly.
class FileStream final
    : public tslv::StreamBase<tslv::StreamLifetime::kReferences, tslv::StreamAnswers::kFile> {
 public:
  // Takes ownership of fd, which the destructor closes. Access is decided by the two flags; mode
  // is kept for Stat and for the delete-on-release bit.
  FileStream(int fd, DWORD mode, bool readable, bool writable, std::u16string name,
             std::string path)
      : fd_(fd),
        mode_(mode),
        readable_(readable),
        writable_(writable),
        name_(std::move(name)),
        path_(std::move(path)) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    // A read of nothing succeeds before the pointer and the access are checked.
    if (cb == 0) return S_OK;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    if (!readable_) return STG_E_ACCESSDENIED;
    auto* to = static_cast<BYTE*>(pv);
    ULONG delivered = 0;
    HRESULT result = S_OK;
    while (delivered < cb) {
      const ULONG wanted = cb - delivered;
      // The window is half-open, so with buffer_size_ at 0 this is false for every position; that
      // is how an emptied buffer is marked.
      if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_size_) {
        const auto offset = static_cast<std::size_t>(position_ - buffer_start_);
        const auto count = static_cast<ULONG>(std::min<std::size_t>(wanted, buffer_size_ - offset));
        std::memcpy(to + delivered, buffer_.get() + offset, count);
        delivered += count;
        position_ += count;
        continue;
      }
      if (position_ >= kMaximumPosition) break;
      // A large read bypasses the buffer; a small one refills it.
      const bool direct = wanted >= kReadBufferSize;
      // Allocated at the first small read that needs it, so a stream that is only written, or read
      // in large pieces, never pays for it.
      if (!direct && buffer_ == nullptr) {
        buffer_.reset(new (std::nothrow) BYTE[kReadBufferSize]);
        if (buffer_ == nullptr) {
          result = STG_E_INSUFFICIENTMEMORY;
          break;
        }
      }
      BYTE* target = direct ? to + delivered : buffer_.get();
      const std::size_t size = direct ? wanted : kReadBufferSize;
      const ssize_t got = ::pread(fd_, target, size, static_cast<off_t>(position_));
      if (got < 0) {
        // A signal interrupted the call before any byte was read, so the same read is tried again.
        if (errno == EINTR) continue;
        result = errno == EBADF ? STG_E_ACCESSDENIED : STG_E_READFAULT;
        break;
      }
      if (got == 0) break;  // the end of the file
      if (direct) {
        delivered += static_cast<ULONG>(got);
        position_ += static_cast<ULONGLONG>(got);
      } else {
        // A refill delivers nothing itself: position_ stays put and the next pass copies from the
        // new window, which starts exactly there.
        buffer_start_ = position_;
        buffer_size_ = static_cast<std::size_t>(got);
      }
    }
    // Set on failure too, since earlier passes may have delivered bytes and moved the position
    // past them.
    if (pcbRead != nullptr) *pcbRead = delivered;
    if (FAILED(result)) return result;
    // Running into the end is a success with its own code: asking for 16 bytes when 10 are left
    // delivers 10 and S_FALSE, while asking for exactly 10 gives S_OK.
    return delivered < cb ? S_FALSE : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    // A stream opened for reading refuses before it touches anything.
    if (!writable_) return STG_E_ACCESSDENIED;
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (cb == 0) return S_OK;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    // The min keeps the unsigned subtraction from wrapping. The whole request is refused up front,
    // before anything is written.
    if (cb > kMaximumPosition - std::min(position_, kMaximumPosition)) return STG_E_MEDIUMFULL;
    // Done before the first pwrite, so that even a write that fails halfway leaves no stale bytes
    // for Read.
    DropBufferOver(position_, cb);
    const auto* from = static_cast<const BYTE*>(pv);
    ULONG written = 0;
    HRESULT result = S_OK;
    while (written < cb) {
      const ssize_t put =
          ::pwrite(fd_, from + written, cb - written, static_cast<off_t>(position_));
      if (put < 0) {
        if (errno == EINTR) continue;
        result = WriteFailure(errno);
        break;
      }
      // pwrite may take fewer bytes than offered; the loop goes on with the rest. After a failure,
      // position_ stands just past the bytes that did go out.
      written += static_cast<ULONG>(put);
      position_ += static_cast<ULONGLONG>(put);
    }
    if (pcbWritten != nullptr) *pcbWritten = written;
    return result;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override {
    ULONGLONG base = 0;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        break;
      case STREAM_SEEK_CUR:
        base = position_;
        break;
      case STREAM_SEEK_END: {
        struct stat status;
        // The size is asked of the file each time, so the end reflects growth or truncation made
        // elsewhere.
        if (::fstat(fd_, &status) != 0) return STG_E_READFAULT;
        base = static_cast<ULONGLONG>(status.st_size);
        break;
      }
      default:
        return E_INVALIDARG;
    }
    ULONGLONG target = 0;
    // The limit passed is the largest position, not the file size. position_ is set only after
    // this succeeds, so a failed seek leaves it where it was.
    if (!SeekTarget(base, dlibMove.QuadPart, kMaximumPosition, &target)) {
      return STG_E_INVALIDFUNCTION;
    }
    position_ = target;
    if (plibNewPosition != nullptr) plibNewPosition->QuadPart = target;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > kMaximumPosition) return STG_E_MEDIUMFULL;
    // Without this, a Read after shrinking could still deliver bytes that were cut off. position_
    // is left alone, even if it now lies past the end.
    buffer_size_ = 0;
    while (::ftruncate(fd_, static_cast<off_t>(libNewSize.QuadPart)) != 0) {
      if (errno != EINTR) return WriteFailure(errno);
    }
    return S_OK;
  }

  // Reads into a buffer and writes on until cb bytes have gone, the data
  // ends, or the target takes fewer than it was given.
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead != nullptr) pcbRead->QuadPart = 0;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = 0;
    if (cb.QuadPart == 0) return S_OK;
    if (pstm == nullptr) return STG_E_INVALIDPOINTER;
    // A full chunk is large enough for Read to bypass its own buffer, so the bytes are not copied
    // twice.
    std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[kReadBufferSize]);
    if (chunk == nullptr) return STG_E_INSUFFICIENTMEMORY;
    ULONGLONG read = 0;
    ULONGLONG written = 0;
    HRESULT result = S_OK;
    while (read < cb.QuadPart) {
      const auto wanted =
          static_cast<ULONG>(std::min<ULONGLONG>(cb.QuadPart - read, kReadBufferSize));
      ULONG got = 0;
      result = Read(chunk.get(), wanted, &got);
      // Counts the whole chunk read, so it can exceed the written count when the target takes
      // less; this stream's position is then past the bytes not taken.
      read += got;
      if (FAILED(result) || got == 0) break;
      ULONG put = 0;
      result = pstm->Write(chunk.get(), got, &put);
      written += put;
      // A short read means the end, which saves a further call: a 100000-byte file copied with a
      // larger cb goes as 65536 and then 34464 bytes, and stops there.
      if (FAILED(result) || put < got || got < wanted) break;
    }
    if (pcbRead != nullptr) pcbRead->QuadPart = read;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = written;
    // Read's S_FALSE at the end of the data is a normal finish here and becomes S_OK.
    return FAILED(result) ? result : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
    if (grfStatFlag != STATFLAG_DEFAULT && grfStatFlag != STATFLAG_NONAME) {
      return STG_E_INVALIDFLAG;
    }
    struct stat status;
    if (::fstat(fd_, &status) != 0) return STG_E_READFAULT;
    LPOLESTR name = nullptr;
    if (grfStatFlag == STATFLAG_DEFAULT) {
      // One more unit for the NUL: a three-unit name takes 8 bytes. The memory comes from
      // CoTaskMemAlloc because the caller frees it with CoTaskMemFree. It is obtained before the
      // structure is filled, so running out of memory leaves that untouched.
      const std::size_t bytes = (name_.size() + 1) * sizeof(OLECHAR);
      name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (name == nullptr) return STG_E_INSUFFICIENTMEMORY;
      std::memcpy(name, name_.c_str(), bytes);
    }
    StatOfSize(pstatstg, static_cast<ULONGLONG>(status.st_size));
    pstatstg->pwcsName = name;
    pstatstg->mtime = FileTimeOf(status.st_mtim);
    pstatstg->ctime = FileTimeOf(status.st_ctim);
    pstatstg->atime = FileTimeOf(status.st_atim);
    pstatstg->grfMode = mode_;
    return S_OK;
  }

 private:
  ~FileStream() override {
    ::close(fd_);
    if ((mode_ & STGM_DELETEONRELEASE) != 0) ::unlink(path_.c_str());
  }

  // Forgets the buffered bytes if a write of count bytes at start touches them.
  void DropBufferOver(ULONGLONG start, ULONG count) {
    // Both ranges are half-open. With 0 to 65535 buffered, a write at 65536 keeps the buffer and
    // one at 65535 drops it whole.
    if (start < buffer_start_ + buffer_size_ && buffer_start_ < start + count) buffer_size_ = 0;
  }

  const int fd_;
  const DWORD mode_;
  const bool readable_;
  const bool writable_;
  const std::u16string name_;
  // The UTF-8 form used to open the file, kept for the unlink on release; name_ is the UTF-16 form
  // that Stat hands out.
  const std::string path_;
  ULONGLONG position_ = 0;
  std::unique_ptr<BYTE[]> buffer_;
  ULONGLONG buffer_start_ = 0;
  std::size_t buffer_size_ = 0;
};

}  // namespace

HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes, BOOL fCreate,
                               IStream* /*pstmTemplate*/, IStream** ppstm) {
  if (ppstm == nullptr) return E_INVALIDARG;
  *ppstm = nullptr;
  // The result is already null here, so each failure below leaves the caller with a null stream.
  if (pszFile == nullptr) return E_INVALIDARG;
  // The low two bits hold the access: 0 reads, 1 writes, 2 does both. The remaining value, 3, is
  // refused.
  const DWORD access = grfMode & 0x3;
  if (access > STGM_READWRITE) return E_INVALIDARG;
  if (access == STGM_READ && (grfMode & STGM_TRANSACTED) != 0) return E_INVALIDARG;

  const std::u16string name(pszFile);
  const std::string path = tslv::Utf16ToUtf8(name);
  if (path.empty()) return kPathNotFound;

  int flags = O_CLOEXEC;
  // STGM_CREATE wins over fCreate, so an existing file is no error with it. With fCreate alone an
  // existing file fails as ERROR_FILE_EXISTS, and with neither a missing file is not created.
  if ((grfMode & STGM_CREATE) != 0) {
    flags |= O_CREAT | O_TRUNC;
  } else if (fCreate != FALSE) {
    flags |= O_CREAT | O_EXCL;
  }
  // Used only when the open creates the file, and narrowed by the process's umask: 0666 under a
  // umask of 022 becomes 0644.
  const mode_t permissions = (dwAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  // A stream opened for writing reads as well; a file that may be written
  // but not read is still opened, for writing alone.
  bool readable = true;
  int fd = ::open(path.c_str(), flags | (access == STGM_READ ? O_RDONLY : O_RDWR), permissions);
  // Only STGM_WRITE gets the second try, since STGM_READWRITE asked for reading too. Read on such
  // a stream answers STG_E_ACCESSDENIED.
  if (fd < 0 && errno == EACCES && access == STGM_WRITE) {
    readable = false;
    fd = ::open(path.c_str(), flags | O_WRONLY, permissions);
  }
  // errno is passed by value because OpenFailure may call stat, which can overwrite it.
  if (fd < 0) return OpenFailure(errno, path);
  struct stat status;
  // A directory can be opened with O_RDONLY, so it is caught here; opening one for writing fails
  // with EISDIR, which OpenFailure maps to the same code.
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  auto* stream =
      new (std::nothrow) FileStream(fd, grfMode, readable, access != STGM_READ, name, path);
  // No stream took over the descriptor, so it must be closed here.
  if (stream == nullptr) {
    ::close(fd);
    return E_OUTOFMEMORY;
  }
  *ppstm = stream;
  return S_OK;
}
