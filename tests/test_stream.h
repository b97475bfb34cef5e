// A stream for tests: bytes in a vector, and faults to inject on demand.
#ifndef TSLV_TESTS_TEST_STREAM_H_
#define TSLV_TESTS_TEST_STREAM_H_

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include <tslv/stream_base.h>
#include <tslv/tslv.h>

// The test owns the object; refs() is kept to check the component's balance.
class TestStream : public tslv::StreamBase<tslv::StreamLifetime::kOwnerCounts> {
 public:
  explicit TestStream(std::vector<BYTE> bytes = {}) : bytes_(std::move(bytes)) {}

  std::vector<BYTE> bytes_;
  ULONGLONG position_ = 0;

  // Faults: a failing code returned instead of doing the work, or a limit on
  // how many bytes one call takes or gives.
  HRESULT read_failure = S_OK;
  int reads_until_failure = 0;  // reads that still work before read_failure strikes
  HRESULT read_success = S_OK;  // e.g. S_FALSE, returned by a working Read
  // What a failing Read writes into the buffer before it fails, as a stream may.
  std::vector<BYTE> failed_read_leaves;
  // A broken stream: the Read of this number (from 1) reports `overclaim`
  // bytes more than it delivered, and so does every Write once write_overclaim
  // is set.
  int overclaiming_read = 0;
  ULONG overclaim = 1;
  bool write_overclaim = false;
  HRESULT write_failure = S_OK;
  int writes_until_failure = 0;
  HRESULT seek_failure = S_OK;
  HRESULT stat_failure = S_OK;
  ULONG write_limit = ~0u;            // at most this many bytes accepted in all
  HRESULT short_write_result = S_OK;  // what a Write that took fewer bytes returns
  // Stat reports this size instead of the true one, when set.
  std::optional<ULONGLONG> reported_size;
  // Takes a move as a signed 32-bit number, as the system's memory stream does.
  bool moves_in_32_bits = false;
  int reads = 0;
  ULONG largest_read = 0;       // the most bytes one Read asked for
  ULONGLONG bytes_asked = 0;    // what all Reads asked for together
  ULONGLONG furthest_seek = 0;  // the furthest position a Seek reached
  int writes = 0;
  int seeks = 0;

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    ++reads;
    largest_read = std::max(largest_read, cb);
    bytes_asked += cb;
    if (pcbRead) *pcbRead = 0;
    if (FAILED(read_failure) && reads_until_failure-- <= 0) {
      const std::size_t left = std::min<std::size_t>(cb, failed_read_leaves.size());
      if (left != 0 && pv) std::memcpy(pv, failed_read_leaves.data(), left);
      return read_failure;
    }
    ULONG n = 0;
    if (position_ < bytes_.size())
      n = static_cast<ULONG>(std::min<ULONGLONG>(cb, bytes_.size() - position_));
    if (n && pv) std::memcpy(pv, bytes_.data() + position_, n);
    position_ += n;
    if (pcbRead) *pcbRead = n + (reads == overclaiming_read ? overclaim : 0);
    return read_success;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    ++writes;
    if (pcbWritten) *pcbWritten = 0;
    if (FAILED(write_failure) && writes_until_failure-- <= 0) return write_failure;
    ULONG n = std::min(cb, write_limit);
    write_limit -= n;
    if (bytes_.size() < position_ + n) bytes_.resize(position_ + n);
    if (n && pv) std::memcpy(bytes_.data() + position_, pv, n);
    position_ += n;
    if (pcbWritten) *pcbWritten = n + (write_overclaim ? overclaim : 0);
    return n < cb ? short_write_result : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    ++seeks;
    if (FAILED(seek_failure)) return seek_failure;
    LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                    : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(position_)
                                                : static_cast<LONGLONG>(bytes_.size());
    const LONGLONG distance =
        moves_in_32_bits ? static_cast<LONG>(static_cast<ULONG>(move.QuadPart)) : move.QuadPart;
    LONGLONG target = base + distance;
    if (target < 0) return STG_E_SEEKERROR;
    position_ = static_cast<ULONGLONG>(target);
    furthest_seek = std::max(furthest_seek, position_);
    if (pos) pos->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    bytes_.resize(size.QuadPart);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    std::vector<BYTE> chunk(static_cast<size_t>(cb.QuadPart));
    ULONG got = 0;
    HRESULT hr = Read(chunk.data(), static_cast<ULONG>(chunk.size()), &got);
    if (FAILED(hr)) return hr;
    ULONG put = 0;
    hr = to->Write(chunk.data(), got, &put);
    if (pcbRead) pcbRead->QuadPart = got;
    if (pcbWritten) pcbWritten->QuadPart = put;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (FAILED(stat_failure)) return stat_failure;
    StatOfSize(stat, reported_size.value_or(bytes_.size()));
    return S_OK;
  }
};

#endif  // TSLV_TESTS_TEST_STREAM_H_
