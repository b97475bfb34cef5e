// Records being written. The bodies of all open records lie one after the
// other in one buffer that the record stack keeps from record to record:
// each record begins where it was started, inside its parent's body, with
// room for its header, which is written there when it ends.
#ifndef TSLV_COMPONENT_RECORD_CONTEXT_H_
#define TSLV_COMPONENT_RECORD_CONTEXT_H_

#include <cstddef>
#include <cstdint>

#include <tslv/tslv.h>

#include "component/record_body.h"

namespace tslv {

// One record being written, as writeRecord takes it: a view of its body,
// which copies share.
struct RecordContext {
  USHORT recordType = 0;
  USHORT schema = 0;
  bool open = false;
  const BYTE* body = nullptr;
  std::size_t body_size = 0;
};

// A record context as the record stack keeps it: where it begins in the
// buffer of bodies, and the room kept there for its header, which its body
// follows.
struct RecordLevel {
  USHORT recordType = 0;
  USHORT schema = 0;
  bool open = false;
  std::uint8_t room = 0;  // at most kMaxRecordHeaderSize
  std::size_t begin = 0;

  std::size_t body_begin() const { return begin + room; }
  RecordContext context(const RecordBody& bodies) const {
    return {recordType, schema, open, bodies.data() + body_begin(), bodies.size() - body_begin()};
  }
};

// An empty growable memory stream over a moveable block of 0 bytes, which
// goes with the stream; null when it cannot be made.
HRESULT CreateEmptyMemoryStream(IStream** stream);

}  // namespace tslv

#endif  // TSLV_COMPONENT_RECORD_CONTEXT_H_
