/*
 * Moves the seek pointer and answers Stat for streams that supply only their reads and Size; a
 * call that fails leaves position_ as it was.
 */
#include "tools/inspect/read_only_stream.h"

namespace tslv::inspect {

HRESULT ReadOnlyStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                             ULARGE_INTEGER* plibNewPosition) {
  std::uint64_t base = 0;
  if (dwOrigin == STREAM_SEEK_CUR) {
    base = position_;
  } else if (dwOrigin == STREAM_SEEK_END) {
    // Size is asked only for this origin, as it may have to read the data and can fail.
    const HRESULT hr = Size(&base);
    if (FAILED(hr)) return hr;
  } else if (dwOrigin != STREAM_SEEK_SET) {
    return STG_E_INVALIDFUNCTION;
  }
  std::uint64_t target = 0;
  if (!SeekTarget(base, dlibMove.QuadPart, kLastPosition, &target)) return STG_E_SEEKERROR;
  // Set only once the target is accepted, so position_ never passes kLastPosition here.
  position_ = target;
  if (plibNewPosition != nullptr) plibNewPosition->QuadPart = target;
  return S_OK;
}

HRESULT ReadOnlyStream::Stat(STATSTG* pstatstg, DWORD) {
  if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
  std::uint64_t size = 0;
  const HRESULT hr = Size(&size);
  if (FAILED(hr)) return hr;
  StatOfSize(pstatstg, size);
  return S_OK;
}

}  // namespace tslv::inspect
