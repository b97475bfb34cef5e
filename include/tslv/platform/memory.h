// Global memory blocks, memory streams and task memory, as the platform
// offers them.
#ifndef TSLV_PLATFORM_MEMORY_H_
#define TSLV_PLATFORM_MEMORY_H_

#include <tslv/platform/types.h>
#include <tslv/platform/unknwn.h>

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

extern "C" {

// A fixed block's handle is the address of its bytes; a moveable block must
// be locked to get its address, also when it holds 0 bytes. Both kinds may be
// resized with GlobalReAlloc; a fixed block, or a locked moveable one, moves
// only when GMEM_MOVEABLE is passed. A block is used by one thread at a time.
TSLV_EXPORT HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
TSLV_EXPORT HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
TSLV_EXPORT HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);  // null on success, hMem on failure
TSLV_EXPORT SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
TSLV_EXPORT LPVOID WINAPI GlobalLock(HGLOBAL hMem);
TSLV_EXPORT BOOL WINAPI GlobalUnlock(HGLOBAL hMem);  // nonzero while still locked
TSLV_EXPORT UINT WINAPI GlobalFlags(HGLOBAL hMem);   // lock count in the low byte
TSLV_EXPORT HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);

// A growable, seekable stream over a global memory block: its initial size
// and contents are the block's; with hGlobal null a new moveable block of
// 0 bytes is made and always freed with the stream. A block that is not
// released with the stream stays its owner's: the stream never resizes or
// frees it, and writes beyond its size fail with STG_E_MEDIUMFULL.
// GetHGlobalFromStream gives the stream's current block, which may have grown
// beyond the stream's size.
TSLV_EXPORT HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                                                 IStream** ppstm);
TSLV_EXPORT HRESULT WINAPI GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal);

TSLV_EXPORT LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
TSLV_EXPORT LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
TSLV_EXPORT void WINAPI CoTaskMemFree(LPVOID pv);

}  // extern "C"

#endif  // TSLV_PLATFORM_MEMORY_H_
