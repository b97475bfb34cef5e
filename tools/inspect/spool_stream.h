// A seekable stream over data that arrives once, such as a pipe on standard
// input. What has arrived is kept in a temporary file, not in memory, and
// more is read only as far as a read or a seek asks for it, so a dump of a
// pipe starts at once and runs in constant memory.
#ifndef TSLV_TOOLS_INSPECT_SPOOL_STREAM_H_
#define TSLV_TOOLS_INSPECT_SPOOL_STREAM_H_

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

namespace tslv::inspect {

// The stream over what `fd` delivers; the temporary file goes with the
// stream. Fails with the file stream's code when no temporary file can be
// made.
HRESULT MakeSpoolStream(int fd, ComPtr<IStream>* stream);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_SPOOL_STREAM_H_
