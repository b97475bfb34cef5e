// One record being written: its type, schema, whether it is open, and the
// memory stream that collects its value bytes.
#ifndef TSLV_COMPONENT_RECORD_CONTEXT_H_
#define TSLV_COMPONENT_RECORD_CONTEXT_H_

#include <tslv/tslv.h>

#include "server/com_ptr.h"

namespace tslv {

struct RecordContext {
  USHORT recordType = 0;
  USHORT schema = 0;
  bool open = false;
  CComPtr<IStream> body;  // copies of a context share it
};

// An empty growable memory stream over a moveable block of 0 bytes, which
// goes with the stream; null when it cannot be made.
HRESULT CreateEmptyMemoryStream(IStream** stream);

}  // namespace tslv

#endif  // TSLV_COMPONENT_RECORD_CONTEXT_H_
