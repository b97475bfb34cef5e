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
// follows. Its fields are held in two words, each stored and loaded whole:
// a load that spans several smaller stores just made waits for all of them.
class RecordLevel {
 public:
  RecordLevel() = default;
  static RecordLevel Open(USHORT type, USHORT schema, std::size_t room, std::size_t begin) {
    RecordLevel level;
    level.begin_ = begin;
    level.fields_ = type | std::uint64_t{schema} << 16 | kOpen | std::uint64_t{room} << 40;
    return level;
  }
  // No record open, with saves going in from begin on.
  static RecordLevel Closed(std::size_t begin) {
    RecordLevel level;
    level.begin_ = begin;
    return level;
  }

  USHORT recordType() const { return static_cast<USHORT>(fields_); }
  USHORT schema() const { return static_cast<USHORT>(fields_ >> 16); }
  bool open() const { return (fields_ & kOpen) != 0; }
  std::size_t room() const { return static_cast<std::size_t>(fields_ >> 40); }
  std::size_t begin() const { return begin_; }
  std::size_t body_begin() const { return begin_ + room(); }

  RecordContext context(const RecordBody& bodies) const {
    return {recordType(), schema(), open(), bodies.data() + body_begin(),
            bodies.size() - body_begin()};
  }

 private:
  static constexpr std::uint64_t kOpen = std::uint64_t{1} << 32;
  std::size_t begin_ = 0;
  std::uint64_t fields_ = 0;  // type, schema, open, room from bit 40
};

// An empty growable memory stream over a moveable block of 0 bytes, which
// goes with the stream; null when it cannot be made.
HRESULT CreateEmptyMemoryStream(IStream** stream);

}  // namespace tslv

#endif  // TSLV_COMPONENT_RECORD_CONTEXT_H_
