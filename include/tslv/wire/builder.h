// Building records nested in records, in one buffer the builder owns, as
// LevelDB's BlockBuilder owns its block. Each open record's body lies inside
// its parent's, after room kept for its header, which goes there as the
// record opens; ending it puts in the length, so that a record with a body
// of 1 to 255 bytes never moves.
// Records finished at the top level stay in the buffer, one after the
// other, until the caller has taken them and drops them.
#ifndef TSLV_WIRE_BUILDER_H_
#define TSLV_WIRE_BUILDER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include <tslv/wire/check.h>
#include <tslv/wire/format.h>
#include <tslv/wire/header.h>

// A fast path that must not stay a call in its caller's loop.
#if defined(__GNUC__) || defined(__clang__)
#define TSLV_WIRE_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define TSLV_WIRE_INLINE __forceinline
#else
#define TSLV_WIRE_INLINE inline
#endif

namespace tslv::wire {

// A growable run of bytes with kMaxHeaderSize bytes of room before it, so
// that a header can go right in front of the first byte. Emptied, it keeps
// its storage; once it has grown, a record costs no allocation.
class BodyBuffer {
 public:
  static constexpr std::size_t kFrontRoom = kMaxHeaderSize;

  BodyBuffer() = default;
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;
  BodyBuffer(BodyBuffer&& other) noexcept
      : storage_(std::exchange(other.storage_, nullptr)),
        begin_(std::exchange(other.begin_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        limit_(std::exchange(other.limit_, nullptr)) {}
  BodyBuffer& operator=(BodyBuffer&& other) noexcept {
    Swap(other);
    return *this;
  }
  void Swap(BodyBuffer& other) noexcept {
    std::swap(storage_, other.storage_);
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(limit_, other.limit_);
  }
  ~BodyBuffer() { ::operator delete(storage_); }

  // The bytes so far, with kFrontRoom bytes free before them; null until
  // the buffer has storage (Extend gives it some).
  const std::uint8_t* data() const { return begin_; }
  std::uint8_t* mutable_data() { return begin_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  // The bytes that can be appended before the buffer must grow.
  std::size_t room() const { return static_cast<std::size_t>(limit_ - end_); }
  std::size_t capacity() const { return static_cast<std::size_t>(limit_ - begin_); }
  // Where the next byte goes; null until the buffer has storage.
  std::uint8_t* end() { return end_; }

  void Clear() { end_ = begin_; }
  // Drops the bytes from size on.
  void Truncate(std::size_t size) {
    TSLV_INVARIANT(size <= this->size());
    end_ = begin_ + size;
  }

  // Makes room for n more bytes and returns where they go; null when memory
  // is exhausted, and then nothing has changed. Commit(n) takes them in.
  std::uint8_t* Extend(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - end_) < n && !Grow(n)) return nullptr;
    return end_;
  }
  void Commit(std::size_t n) {
    TSLV_INVARIANT(n <= room());
    end_ += n;
  }
  // Appends n bytes; false, with nothing appended, when memory is exhausted.
  bool Append(const void* bytes, std::size_t n) {
    if (n == 0) return true;
    std::uint8_t* to = Extend(n);
    if (to == nullptr) return false;
    std::memcpy(to, bytes, n);
    end_ += n;
    return true;
  }

 private:
  [[gnu::noinline]] bool Grow(std::size_t n) {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() / 2 - kFrontRoom;
    const std::size_t size = this->size();
    if (n > kLargest - size) return false;
    // Geometric growth keeps appending n bytes in small pieces O(n).
    const std::size_t needed = size + n;
    std::size_t capacity = std::max<std::size_t>(needed, 64);
    if (this->capacity() <= kLargest / 2) capacity = std::max(capacity, 2 * this->capacity());
    auto* grown = static_cast<std::uint8_t*>(::operator new(kFrontRoom + capacity, std::nothrow));
    if (grown == nullptr && capacity > needed) {
      capacity = needed;  // no room for the doubling: try for what is needed
      grown = static_cast<std::uint8_t*>(::operator new(kFrontRoom + capacity, std::nothrow));
    }
    if (grown == nullptr) return false;
    // The room in front goes too: a header may lie in it.
    if (storage_ != nullptr) std::memcpy(grown, storage_, kFrontRoom + size);
    ::operator delete(storage_);
    storage_ = grown;
    begin_ = grown + kFrontRoom;
    end_ = begin_ + size;
    limit_ = begin_ + capacity;
    return true;
  }

  std::uint8_t* storage_ = nullptr;  // kFrontRoom bytes, then the bytes from begin_
  std::uint8_t* begin_ = nullptr;
  std::uint8_t* end_ = nullptr;    // of the bytes so far
  std::uint8_t* limit_ = nullptr;  // of the storage
};

// What a level holds for the builder's owner where it holds nothing.
struct NoNote {};

// One level of the builder: an open record, where it begins in the buffer
// and the room kept there for its header, which its body follows; or, at
// the top with no record open, where loose bytes go. Held in two words,
// each stored and loaded whole: a load that spans several smaller stores
// just made waits for all of them. Beside them, what the builder's owner
// keeps of the record (a writer's place for it among its siblings), so
// that the owner keeps no stack of its own.
template <typename Note>
class BasicLevel {
 public:
  BasicLevel() = default;
  static BasicLevel Open(std::uint16_t type, std::uint16_t schema, std::size_t room,
                         std::size_t begin) {
    BasicLevel level;
    level.begin_ = begin;
    level.fields_ = type | std::uint64_t{schema} << 16 | kOpen | std::uint64_t{room} << 40;
    return level;
  }
  // No record open, with bytes going in from begin on.
  static BasicLevel Closed(std::size_t begin) {
    BasicLevel level;
    level.begin_ = begin;
    return level;
  }
  // Another level of the same record, its note kept.
  void Set(const BasicLevel& other) {
    begin_ = other.begin_;
    fields_ = other.fields_;
  }

  std::uint16_t type() const { return static_cast<std::uint16_t>(fields_); }
  std::uint16_t schema() const { return static_cast<std::uint16_t>(fields_ >> 16); }
  bool open() const { return (fields_ & kOpen) != 0; }
  std::size_t room() const { return static_cast<std::size_t>(fields_ >> 40); }
  std::size_t begin() const { return begin_; }
  std::size_t body_begin() const { return begin_ + room(); }
  Note& note() { return note_; }
  const Note& note() const { return note_; }

 private:
  static constexpr std::uint64_t kOpen = std::uint64_t{1} << 32;
  std::size_t begin_ = 0;
  std::uint64_t fields_ = 0;  // type, schema, open, room from bit 40
  [[no_unique_address]] Note note_{};
};

using Level = BasicLevel<NoNote>;

template <typename Note>
class BasicRecordBuilder {
 public:
  enum class Status { kOk, kNoMemory, kTooDeep };

  // At most max_depth records open around the innermost.
  explicit BasicRecordBuilder(std::size_t max_depth = std::numeric_limits<std::size_t>::max() - 1)
      : max_depth_(max_depth), levels_(1), current_(levels_.data()), deepest_(current_) {}
  BasicRecordBuilder(const BasicRecordBuilder&) = delete;
  BasicRecordBuilder& operator=(const BasicRecordBuilder&) = delete;
  using Level = BasicLevel<Note>;

  // ---- Values: into the innermost open record, or loose at the top ----

  std::uint8_t* Extend(std::size_t n) { return buffer_.Extend(n); }
  // Where the next byte goes, room() bytes before the buffer must grow.
  std::uint8_t* end() { return buffer_.end(); }
  void Commit(std::size_t n) { buffer_.Commit(n); }
  bool Append(const void* bytes, std::size_t n) { return buffer_.Append(bytes, n); }

  // ---- The innermost record ----

  // The open records around the innermost.
  std::size_t depth() const { return static_cast<std::size_t>(current_ - levels_.data()); }
  const Level& current() const { return *current_; }
  Level& current() { return *current_; }
  // The records open, outermost first: level(0) to level(open_records() - 1).
  std::size_t open_records() const { return depth() + (levels_[0].open() ? 1 : 0); }
  const Level& level(std::size_t d) const { return levels_[d]; }
  Level& level(std::size_t d) { return levels_[d]; }
  // Its body so far.
  std::span<const std::uint8_t> body() const {
    return {buffer_.data() + current().body_begin(), buffer_.size() - current().body_begin()};
  }
  // Its header, were it to end now.
  RecordHeader header() const {
    RecordHeader header;
    header.type = current().type();
    header.schema = current().schema();
    // The length field holds the body's size in its low 32 bits, and so
    // many bytes follow it.
    header.length = static_cast<std::uint32_t>(buffer_.size() - current().body_begin());
    return header;
  }
  std::size_t capacity() const { return buffer_.capacity(); }
  // The bytes that can go in before the buffer must grow.
  std::size_t room() const { return buffer_.room(); }

  // ---- Records ----

  // Opens a record inside the innermost open one, or at the top, where the
  // loose bytes before it are dropped. The common cases inline, where the
  // levels and the buffer have room.
  Status Start(std::uint16_t type, std::uint16_t schema) {
    const std::size_t room = LikelyHeaderSize(type, schema);
    // Every level above the first is an open record, so only the first is
    // looked at: the next record need not wait for the level just stored.
    if (current_ != levels_.data() || levels_[0].open()) return StartNested(type, schema);
    const std::size_t begin = levels_[0].begin();
    buffer_.Truncate(begin);
    if (buffer_.room() < room) return StartFallback(type, schema);
    levels_[0].Set(Level::Open(type, schema, room, begin));
    KeepRoom(type, schema, room);
    return Status::kOk;
  }
  // The same where a record is open.
  TSLV_WIRE_INLINE Status StartNested(std::uint16_t type, std::uint16_t schema) {
    TSLV_INVARIANT(depth() != 0 || levels_[0].open());
    const std::size_t room = LikelyHeaderSize(type, schema);
    if (current_ == deepest_ || buffer_.room() < room) return StartFallback(type, schema);
    const std::size_t begin = buffer_.size();
    (++current_)->Set(Level::Open(type, schema, room, begin));
    KeepRoom(type, schema, room);
    return Status::kOk;
  }

  // Ends the innermost record, which lies inside another: its header goes
  // in front of its body, in the parent's body. kNoMemory, with the record
  // still open, where a header wider than its room cannot be had.
  TSLV_WIRE_INLINE Status EndNested() {
    TSLV_INVARIANT(depth() != 0);
    Level* const level = current_;
    const std::size_t body_begin = level->body_begin();
    const std::size_t length = buffer_.size() - body_begin;
    if (level->room() == 0 || length - 1 >= 0xFF) return EndMovingBody();
    current_ = level - 1;
    // As EncodeHeaderInRoom does, last.
    buffer_.mutable_data()[body_begin - 1] = static_cast<std::uint8_t>(length);
    return Status::kOk;
  }

  // Ends the innermost record, which lies inside another, and drops its
  // bytes: for an owner that keeps the levels alone.
  void DropNested() {
    TSLV_INVARIANT(depth() != 0);
    buffer_.Truncate(current_->begin());
    --current_;
  }

  // ---- Records at the top ----

  // The open top-level record, header and body, with its header in the
  // room kept for it; empty where it does not fit there (a body of 0 or
  // more than 255 bytes, or no room could be kept). The record stays open.
  std::span<const std::uint8_t> SealInRoom() {
    TSLV_INVARIANT(depth() == 0 && levels_[0].open());
    const Level& level = levels_[0];
    const std::size_t length = buffer_.size() - level.body_begin();
    if (level.room() == 0 || length - 1 >= 0xFF) return {};
    // The whole header, not its length alone: a Seal() whose bytes were not
    // taken may have left a header of another size across the room.
    [[maybe_unused]] const std::size_t size =
        EncodeTo(buffer_.mutable_data() + level.begin(), header());
    TSLV_INVARIANT(size == level.room());
    return {buffer_.data() + level.begin(), buffer_.size() - level.begin()};
  }
  // The same for any open top-level record at the start of the buffer: the
  // header goes right in front of the body, into its room and the room
  // before the buffer. Empty where the record does not begin the buffer.
  // A record sealed and then written on is ended by SealInRoom or Seal,
  // which put its whole header in again.
  std::span<std::uint8_t> Seal() {
    TSLV_INVARIANT(depth() == 0 && levels_[0].open());
    const RecordHeader record = header();
    std::uint8_t* const data = buffer_.mutable_data();
    if (levels_[0].begin() != 0 || data == nullptr ||
        record.length > std::numeric_limits<std::uint32_t>::max() - kMaxHeaderSize) {
      return {};
    }
    const std::size_t header_size = HeaderLayout::For(record).size();
    std::uint8_t* const start = data + levels_[0].room() - header_size;
    EncodeTo(start, record);
    return {start, header_size + record.length};
  }
  // Ends the open top-level record, its header in front of its body, and
  // keeps it in the buffer, finished, after those before it. kNoMemory,
  // with the record still open, where a wider header cannot be had.
  TSLV_WIRE_INLINE Status EndTopLevel() {
    TSLV_INVARIANT(depth() == 0 && levels_[0].open());
    if (!EncodeHeaderInRoom()) return EndTopLevelFallback();
    KeepTopLevel();
    return Status::kOk;
  }

  // Closes the top-level record whose bytes were taken; they stay in the
  // buffer, finished, and the next record goes after them.
  void KeepTopLevel() {
    TSLV_INVARIANT(depth() == 0 && levels_[0].open());
    finished_ = buffer_.size();
    levels_[0].Set(Level::Closed(finished_));
  }
  // Closes the top-level record whose bytes were taken, and drops them.
  void DropTopLevel() {
    TSLV_INVARIANT(depth() == 0 && levels_[0].open());
    buffer_.Truncate(levels_[0].begin());
    levels_[0].Set(Level::Closed(levels_[0].begin()));
  }

  // The finished top-level records kept in the buffer, first to last.
  std::span<const std::uint8_t> finished() const {
    return {buffer_.data() - front_, finished_ + front_};
  }
  // Drops them, once they have been taken: what the top holds moves to the
  // start of the buffer.
  void DropFinished() {
    TSLV_INVARIANT(depth() == 0);
    if (finished_ == 0) return;
    const std::size_t from = levels_[0].begin();
    TSLV_INVARIANT(from >= finished_);
    const std::size_t size = buffer_.size() - from;
    std::uint8_t* const data = buffer_.mutable_data();
    if (size != 0) std::memmove(data, data + from, size);
    buffer_.Truncate(size);
    const Level& top = levels_[0];
    levels_[0].Set(top.open() ? Level::Open(top.type(), top.schema(), top.room(), 0)
                              : Level::Closed(0));
    finished_ = 0;
    front_ = 0;
  }

  // Drops every record, open or finished, and every loose byte; the buffer
  // keeps its storage.
  void Reset() {
    current_ = levels_.data();
    levels_[0] = Level{};
    finished_ = 0;
    front_ = 0;
    buffer_.Clear();
  }
  // Lets go of the storage of a buffer that holds more than keep_at_most
  // bytes while it holds nothing: a very large record's would otherwise
  // stay for the small ones after it.
  void TrimStorage(std::size_t keep_at_most) {
    if (buffer_.size() == 0 && buffer_.capacity() > keep_at_most) buffer_ = BodyBuffer{};
  }

 private:
  // The header a record most likely gets, with a one-byte length: the room
  // kept for it, so that the body need not move when the record ends.
  static std::size_t LikelyHeaderSize(std::uint16_t type, std::uint16_t schema) {
    return HeaderLayout::For({type, schema, 1, false}).size();
  }

  // Commits the room for a record's likely header, with that header in it
  // but for its length: ending the record then writes one byte. The bytes
  // go last, as a store of them may alias any other.
  TSLV_WIRE_INLINE void KeepRoom(std::uint16_t type, std::uint16_t schema, std::size_t room) {
    std::uint8_t* const at = buffer_.end();
    buffer_.Commit(room);
    [[maybe_unused]] const std::size_t size = EncodeTo(at, {type, schema, 1, false});
    TSLV_INVARIANT(size == room);
  }

  // Completes the innermost record's header in the room kept in front of
  // its body, which fits a one-byte length: bodies of 1 to 255 bytes. False,
  // with nothing written, for any other.
  TSLV_WIRE_INLINE bool EncodeHeaderInRoom() {
    const Level& level = current();
    const std::size_t length = buffer_.size() - level.body_begin();
    if (level.room() == 0 || length - 1 >= 0xFF) return false;
    buffer_.mutable_data()[level.body_begin() - 1] = static_cast<std::uint8_t>(length);
    TSLV_INVARIANT(HeaderLayout::For(header()).size() == level.room());
    return true;
  }

  // The header of the first top-level record in the buffer, wider than its
  // room, put in front of it, partly in the room before the buffer: a long
  // record need not move. False where the record is not first, or its
  // header narrower than the room.
  bool EncodeHeaderInFront() {
    const Level& level = levels_[0];
    const RecordHeader record = header();
    std::uint8_t* const data = buffer_.mutable_data();
    if (level.begin() != 0 || data == nullptr ||
        record.length > std::numeric_limits<std::uint32_t>::max() - kMaxHeaderSize) {
      return false;
    }
    const std::size_t header_size = HeaderLayout::For(record).size();
    if (header_size < level.room()) return false;
    EncodeTo(data - (header_size - level.room()), record);
    front_ = header_size - level.room();
    return true;
  }

  [[gnu::noinline]] Status StartFallback(std::uint16_t type, std::uint16_t schema) {
    std::size_t begin = buffer_.size();  // inside the open record's body
    if (current().open()) {
      if (current_ == deepest_ && !GrowLevels()) return Status::kTooDeep;
      ++current_;
    } else {
      begin = current().begin();  // the loose bytes go
      buffer_.Truncate(begin);
    }
    // Without memory for the room, the header takes its place when the
    // record ends.
    std::size_t room = LikelyHeaderSize(type, schema);
    if (buffer_.Extend(room) != nullptr) {
      KeepRoom(type, schema, room);
    } else {
      room = 0;
    }
    current_->Set(Level::Open(type, schema, room, begin));
    return Status::kOk;
  }

  // The levels grow as a growable array does: their room becomes 1, then
  // doubles, never beyond max_depth_.
  bool GrowLevels() {
    const std::size_t room = levels_.size() - 1;
    const std::size_t grown = room == 0 ? 1 : room * 2;
    if (grown > max_depth_) return false;
    const std::size_t depth = this->depth();
    try {
      levels_.resize(grown + 1);
    } catch (...) {
      return false;
    }
    current_ = levels_.data() + depth;
    deepest_ = levels_.data() + grown;
    return true;
  }

  // A header of another size than the room kept for it goes in front of the
  // record where it is first in the buffer, and moves the body elsewhere.
  [[gnu::noinline]] Status EndTopLevelFallback() {
    if (!EncodeHeaderInFront()) {
      const Status status = MoveBodyForHeader();
      if (status != Status::kOk) return status;
    }
    KeepTopLevel();
    return Status::kOk;
  }
  // A header of another size than the room kept for it moves the body.
  [[gnu::noinline]] Status EndMovingBody() {
    const Status status = MoveBodyForHeader();
    if (status == Status::kOk) --current_;
    return status;
  }
  // Puts the innermost record's header in front of its body, moving the
  // body to fit it; the record stays the innermost.
  Status MoveBodyForHeader() {
    const Level& level = current();
    const RecordHeader record = header();
    const std::size_t header_size = HeaderLayout::For(record).size();
    const std::size_t body_size = buffer_.size() - level.body_begin();
    if (header_size > level.room()) {
      const std::size_t more = header_size - level.room();
      if (buffer_.Extend(more) == nullptr) return Status::kNoMemory;
      buffer_.Commit(more);
    }
    std::uint8_t* const begin = buffer_.mutable_data() + level.begin();
    MoveBytes(begin + level.room(), body_size, begin + header_size);
    buffer_.Truncate(level.begin() + header_size + body_size);
    EncodeTo(begin, record);
    return Status::kOk;
  }

  // Moves n bytes within the buffer, where they may overlap. Most bodies
  // that move are a few values long, for which a call to memmove costs more
  // than the move: each piece is read whole before the pieces are written.
  template <std::size_t kPiece>
  static void MoveInTwoPieces(const std::uint8_t* from, std::size_t n, std::uint8_t* to) {
    std::uint8_t head[kPiece];
    std::uint8_t tail[kPiece];
    std::memcpy(head, from, kPiece);
    std::memcpy(tail, from + n - kPiece, kPiece);
    std::memcpy(to, head, kPiece);
    std::memcpy(to + n - kPiece, tail, kPiece);
  }
  static void MoveBytes(const std::uint8_t* from, std::size_t n, std::uint8_t* to) {
    if (n > 32) {
      std::memmove(to, from, n);
    } else if (n >= 16) {
      MoveInTwoPieces<16>(from, n, to);
    } else if (n >= 8) {
      MoveInTwoPieces<8>(from, n, to);
    } else if (n >= 4) {
      MoveInTwoPieces<4>(from, n, to);
    } else if (n != 0) {
      std::uint8_t moved[4];
      for (std::size_t i = 0; i < n; ++i) moved[i] = from[i];
      for (std::size_t i = 0; i < n; ++i) to[i] = moved[i];
    }
  }

  std::size_t max_depth_;
  // levels_ up to current_ are the open records around the innermost,
  // outermost first, and current_ the innermost, where values go;
  // the levels above are room the stack has grown to.
  std::vector<Level> levels_;
  Level* current_;
  Level* deepest_;  // the last of levels_
  BodyBuffer buffer_;
  std::size_t finished_ = 0;  // the finished top-level records at the buffer's start
  std::size_t front_ = 0;     // and their first header's bytes in the room before it
};

using RecordBuilder = BasicRecordBuilder<NoNote>;

}  // namespace tslv::wire

#endif  // TSLV_WIRE_BUILDER_H_
