/*
 * Carries out the parts of a read-only stream that do not depend on where its bytes come from:
 * interface lookup, release, the seek pointer and Stat. A seek from the end and Stat both ask the
 * derived class for Size and pass its failure on.
 */
#include "tools/inspect/read_only_stream.h"

#include <algorithm>

namespace tslv::inspect {

HRESULT ReadOnlyStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG ReadOnlyStream::Release() {
  // The count is taken from the decrement itself, since after it another thread may delete the
  // object.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ReadOnlyStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                             ULARGE_INTEGER* plibNewPosition) {
  std::uint64_t base = 0;
  if (dwOrigin == STREAM_SEEK_CUR) {
    base = position_;
  } else if (dwOrigin == STREAM_SEEK_END) {
    const HRESULT hr = Size(&base);
    if (FAILED(hr)) return hr;
  } else if (dwOrigin != STREAM_SEEK_SET) {
    return STG_E_INVALIDFUNCTION;
  }
  const LONGLONG move = dlibMove.QuadPart;
  std::uint64_t target = 0;
  if (move < 0) {
    // Negating in unsigned arithmetic gives the right distance even for the lowest LONGLONG, which
    // has no positive counterpart.
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(move);
    if (back > base) return STG_E_SEEKERROR;
    target = base - back;
  } else {
    // Compared by subtraction so that the sum cannot wrap; min keeps the difference from wrapping
    // when base is past kLastPosition.
    if (static_cast<std::uint64_t>(move) > kLastPosition - std::min(base, kLastPosition)) {
      return STG_E_SEEKERROR;
    }
    target = base + static_cast<std::uint64_t>(move);
  }
  position_ = target;
  if (plibNewPosition != nullptr) plibNewPosition->QuadPart = target;
  return S_OK;
}

HRESULT ReadOnlyStream::Stat(STATSTG* pstatstg, DWORD) {
  if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
  std::uint64_t size = 0;
  const HRESULT hr = Size(&size);
  if (FAILED(hr)) return hr;
  *pstatstg = STATSTG{};
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = size;
  return S_OK;
}

}  // namespace tslv::inspect
