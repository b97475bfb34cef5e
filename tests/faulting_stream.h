// A host's stream for the tables of faults: every call the component makes
// on it (Read, Write, Seek, Stat, SetSize, CopyTo) is counted on a plan that
// several streams of one scenario share, and the plan's k-th call meets a
// fault: it fails, or it delivers or takes only half of the bytes, with
// S_OK or with S_FALSE, or, broken, it delivers or takes half and reports
// more than it was asked for. Calls without bytes do their work in the half
// and broken modes and return S_OK or S_FALSE.
#ifndef TSLV_TESTS_FAULTING_STREAM_H_
#define TSLV_TESTS_FAULTING_STREAM_H_

#include <algorithm>
#include <cstring>
#include <vector>

#include <tslv/stream_base.h>
#include <tslv/tslv.h>

enum class Fault { kNone, kFail, kHalfOk, kHalfFalse, kOverclaim };

inline const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kFail:
      return "fails";
    case Fault::kHalfOk:
      return "half with S_OK";
    case Fault::kHalfFalse:
      return "half with S_FALSE";
    case Fault::kOverclaim:
      return "half, reporting more than asked for";
    default:
      return "none";
  }
}

// The code a failing call returns: the system's for a refused access.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80030005u);

class FaultPlan {
 public:
  // Strikes the k-th call from now (k from 1); k 0 only counts.
  FaultPlan(long strike_at = 0, Fault fault = Fault::kNone)
      : strike_at_(strike_at), fault_(fault) {}
  Fault Next() { return ++calls_ == strike_at_ ? fault_ : Fault::kNone; }
  long calls() const { return calls_; }

 private:
  long strike_at_;
  Fault fault_;
  long calls_ = 0;
};

// The test owns the object; refs() shows the component's balance.
class FaultingStream final : public tslv::StreamBase<tslv::StreamLifetime::kOwnerCounts> {
 public:
  FaultingStream(FaultPlan* plan, std::vector<BYTE> bytes = {})
      : plan_(plan), bytes_(std::move(bytes)) {}

  const std::vector<BYTE>& bytes() const { return bytes_; }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    const Fault fault = plan_->Next();
    if (fault == Fault::kFail) return kRefused;
    const ULONG wanted = fault == Fault::kNone ? cb : cb / 2;
    const auto available =
        position_ < bytes_.size() ? static_cast<ULONG>(bytes_.size() - position_) : 0u;
    const ULONG n = std::min(wanted, available);
    if (n != 0) std::memcpy(pv, bytes_.data() + position_, n);
    position_ += n;
    if (pcbRead != nullptr) *pcbRead = fault == Fault::kOverclaim ? cb + 1 : n;
    return Code(fault);
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    const Fault fault = plan_->Next();
    if (fault == Fault::kFail) return kRefused;
    const ULONG n = fault == Fault::kNone ? cb : cb / 2;
    if (bytes_.size() < position_ + n) bytes_.resize(position_ + n);
    if (n != 0) std::memcpy(bytes_.data() + position_, pv, n);
    position_ += n;
    if (pcbWritten != nullptr) *pcbWritten = fault == Fault::kOverclaim ? cb + 1 : n;
    return Code(fault);
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    const Fault fault = plan_->Next();
    if (fault == Fault::kFail) return kRefused;
    const LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                          : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(position_)
                                                      : static_cast<LONGLONG>(bytes_.size());
    if (base + move.QuadPart < 0) return STG_E_SEEKERROR;
    position_ = static_cast<std::size_t>(base + move.QuadPart);
    if (pos != nullptr) pos->QuadPart = position_;
    return Code(fault);
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    const Fault fault = plan_->Next();
    if (fault == Fault::kFail) return kRefused;
    bytes_.resize(static_cast<std::size_t>(size.QuadPart));
    return Code(fault);
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    const Fault fault = plan_->Next();
    if (pcbRead != nullptr) pcbRead->QuadPart = 0;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = 0;
    if (fault == Fault::kFail) return kRefused;
    const std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    auto n = static_cast<ULONG>(std::min<ULONGLONG>(cb.QuadPart, available));
    if (fault != Fault::kNone) n /= 2;
    ULONG put = 0;
    const HRESULT hr = to->Write(bytes_.data() + position_, n, &put);
    position_ += n;
    if (pcbRead != nullptr) pcbRead->QuadPart = n;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = put;
    return FAILED(hr) ? hr : Code(fault);
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    const Fault fault = plan_->Next();
    if (fault == Fault::kFail) return kRefused;
    StatOfSize(stat, bytes_.size());
    return Code(fault);
  }

 private:
  static HRESULT Code(Fault fault) { return fault == Fault::kHalfFalse ? S_FALSE : S_OK; }

  FaultPlan* plan_;
  std::vector<BYTE> bytes_;
  std::size_t position_ = 0;
};

#endif  // TSLV_TESTS_FAULTING_STREAM_H_
