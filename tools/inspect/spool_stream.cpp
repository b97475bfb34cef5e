/*
 * Makes a one-pass descriptor seekable by copying what it delivers into a temporary file. A read
 * first pulls the source on until the requested range has arrived or the source ends, then takes
 * its bytes from the file. Asking for the size drains the source. Copying and reading back share
 * the file's single seek pointer, so each sets it before use.
 */
#include "tools/inspect/spool_stream.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tools/inspect/read_only_stream.h"
#include "tools/inspect/text.h"

namespace tslv::inspect {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint64_t kEverything = std::numeric_limits<std::uint64_t>::max();

class SpoolStream final : public ReadOnlyStream {
 public:
  SpoolStream(int fd, ComPtr<IStream> spool) : fd_(fd), spool_(std::move(spool)) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    if (cb == 0) return S_OK;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    HRESULT hr = Arrive(position_ + cb);
    if (FAILED(hr)) return hr;
    // The source ended at or before the position: success with a count of 0, not an error.
    if (position_ >= arrived_) return S_OK;
    // With 150 bytes arrived and the position at 100, a request for 100 gets 50.
    const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(cb, arrived_ - position_));
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(position_);
    hr = spool_->Seek(move, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    ULONG got = 0;
    hr = spool_->Read(pv, wanted, &got);
    if (FAILED(hr)) return hr;
    position_ += got;
    if (pcbRead != nullptr) *pcbRead = got;
    return S_OK;
  }

 private:
  ~SpoolStream() override = default;

  // The size is known only once everything has arrived, so it waits for it.
  HRESULT Size(std::uint64_t* size) override {
    // No real count reaches this bound, so only the source's end or an error stops the wait.
    const HRESULT hr = Arrive(kEverything);
    if (FAILED(hr)) return hr;
    *size = arrived_;
    return S_OK;
  }

  // Reads on until `end` bytes have arrived or the source ends.
  HRESULT Arrive(std::uint64_t end) {
    if (chunk_.empty() && !ended_ && arrived_ < end) chunk_.resize(kChunk);
    while (!ended_ && arrived_ < end) {
      const ssize_t got = ::read(fd_, chunk_.data(), chunk_.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        return STG_E_READFAULT;
      }
      if (got == 0) {
        // Remembered, so that later calls do not read the descriptor past its end.
        ended_ = true;
        break;
      }
      LARGE_INTEGER move;
      move.QuadPart = static_cast<LONGLONG>(arrived_);
      HRESULT hr = spool_->Seek(move, STREAM_SEEK_SET, nullptr);
      if (FAILED(hr)) return hr;
      ULONG written = 0;
      hr = spool_->Write(chunk_.data(), static_cast<ULONG>(got), &written);
      if (FAILED(hr)) return hr;
      if (written != static_cast<ULONG>(got)) return STG_E_MEDIUMFULL;
      arrived_ += written;
    }
    return S_OK;
  }

  const int fd_;
  ComPtr<IStream> spool_;
  std::vector<BYTE> chunk_;
  std::uint64_t arrived_ = 0;
  bool ended_ = false;
};

}  // namespace

// `fd` is closed neither here nor by the stream; it must stay open while reads may still need it.
HRESULT MakeSpoolStream(int fd, ComPtr<IStream>* stream) {
  const char* folder = std::getenv("TMPDIR");
  std::string name =
      std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tslv-spool-XXXXXX";
  // mkstemp creates the file and fills in the X's within `name`, so the name is taken before it is
  // opened again.
  const int reserved = ::mkstemp(name.data());
  if (reserved < 0) return STG_E_ACCESSDENIED;
  ::close(reserved);
  // Opened again as the platform's file stream, which removes it at the end.
  const std::u16string wide = Utf16FromUtf8(name);
  ComPtr<IStream> spool;
  const HRESULT hr =
      SHCreateStreamOnFileEx(wide.c_str(), STGM_READWRITE | STGM_CREATE | STGM_DELETEONRELEASE,
                             FILE_ATTRIBUTE_TEMPORARY, FALSE, nullptr, spool.put());
  // No stream exists to remove the file, so it is removed here by name.
  if (FAILED(hr)) {
    ::unlink(name.c_str());
    return hr;
  }
  *stream = ComPtr<IStream>::adopt(new SpoolStream(fd, std::move(spool)));
  return S_OK;
}

}  // namespace tslv::inspect
