// A read-only stream of the first bytes of another: what a dump reads when
// it is to stop at a given offset while every offset stays that of the
// whole data.
#ifndef TSLV_TOOLS_INSPECT_PREFIX_STREAM_H_
#define TSLV_TOOLS_INSPECT_PREFIX_STREAM_H_

#include <cstdint>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

namespace tslv::inspect {

// The bytes [0, end) of `data`, or fewer where `data` ends first.
ComPtr<IStream> MakePrefixStream(IStream* data, std::uint64_t end);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_PREFIX_STREAM_H_
