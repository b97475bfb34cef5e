// A read-only stream over a stretch of another stream: what a component
// instance reads when it should see one record's bytes and no more. Its
// reads end where the stretch ends, with S_OK as a memory stream's do, and
// it moves the stream under it only while it reads.
#ifndef TSLV_TOOLS_INSPECT_AREA_STREAM_H_
#define TSLV_TOOLS_INSPECT_AREA_STREAM_H_

#include <cstdint>
#include <limits>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

namespace tslv::inspect {

inline constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();

// The bytes [start, start + size) of `data`, or from start to its end with
// size kToTheEnd.
ComPtr<IStream> MakeAreaStream(IStream* data, std::uint64_t start, std::uint64_t size);

// Reads up to `size` bytes at `offset` of `data` into `to`, leaving the
// position of `data` undefined; the number delivered, or a failure code.
HRESULT ReadAt(IStream* data, std::uint64_t offset, void* to, ULONG size, ULONG* delivered);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_AREA_STREAM_H_
