// The reading state behind tslv::Reader and its records, on the wire core:
// the bytes in a window (all of them, for memory and mapped files), the
// open records from the outermost in, and every read checked against the
// end of the record it is in. Record handles count references to it, so
// that one used after its reader has gone meets an error, not freed memory.
//
// A reader of an IStream or over an instance of the component has a
// backend instead; the fast paths, which test only the record's serial and
// the bytes before the limit, never match then, and the fallbacks hand the
// call on.
#ifndef TSLV_CPP_DETAIL_READ_STATE_HPP_
#define TSLV_CPP_DETAIL_READ_STATE_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tslv/wire/check.h>
#include <tslv/wire/coding.h>
#include <tslv/wire/format.h>
#include <tslv/wire/header.h>
#include <tslv/cpp/detail/file.hpp>
#include <tslv/cpp/detail/frame_stack.hpp>
#include <tslv/cpp/detail/read_backend.hpp>
#include <tslv/cpp/detail/text.hpp>
#include <tslv/cpp/detail/text_scan.hpp>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv::detail {

template <typename T>
inline T DecodeAs(const std::uint8_t* p) noexcept {
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(*p);
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(wire::DecodeFixed16(p));
  } else if constexpr (std::is_same_v<T, double>) {
    return wire::DecodeDouble(p);
  } else {
    return static_cast<T>(wire::DecodeFixed32(p));
  }
}

// A handle's own copy of the position and the limit, lent to it while its
// record is current: a loop of reads through one handle then keeps them
// in the handle, which lives with the loop, not in the shared state.
struct Cursor {
  const std::uint8_t* pos = nullptr;
  const std::uint8_t* limit = nullptr;
};

class ReadState {
 public:
  static constexpr std::uint64_t kUnknown = ReadBackend::kUnknown;
  static constexpr std::uint64_t kNothingPending = ~std::uint64_t{0};
  // The bits of a header word that say where its length lies but for the
  // type, and their value for a one-byte length after the word, no schema.
  static constexpr std::uint16_t kLayoutBits = 0xE000;
  static constexpr std::uint16_t kOneByteLength = 0x4000;
  // Bytes read from a file that cannot be mapped, a piece at a time.
  static constexpr std::size_t kWindowStep = std::size_t{64} * 1024;

  // Reads the bytes in place.
  explicit ReadState(std::span<const std::uint8_t> bytes) { UseBytes(bytes); }
  // Reads bytes it keeps.
  explicit ReadState(std::vector<std::uint8_t>&& bytes) : owned_(std::move(bytes)) {
    UseBytes(owned_);
  }
  // Reads a file, mapped or through a window.
  explicit ReadState(std::unique_ptr<InputFile> file) : file_(std::move(file)) {
    if (file_->mapped()) {
      UseBytes(file_->mapping());
    } else {
      data_size_ = kUnknown;
    }
  }
  // Reads through the component.
  explicit ReadState(std::unique_ptr<ReadBackend> backend) : backend_(std::move(backend)) {
    data_size_ = backend_->size();
    slow_ = true;
  }
  ReadState(const ReadState&) = delete;
  ReadState& operator=(const ReadState&) = delete;

  // ---- Lifetime ----

  void Ref() noexcept { ++refs_; }
  void Unref() noexcept {
    if (--refs_ == 0) delete this;
  }
  // The reader has gone: its bytes go, and every handle left meets an error.
  void Abandon() noexcept {
    Recall();
    try {
      failed_.emplace(Fault::misuse, "the reader has gone; its records can no longer be read");
    } catch (...) {
    }
    slow_ = true;
    frames_.clear();
    current_ = 0;
    backend_.reset();
    file_.reset();
    owned_ = {};
    buffer_ = {};
    window_ = window_end_ = pos_ = limit_ = nullptr;
  }

  std::uint64_t size() const noexcept { return backend_ ? backend_->size() : data_size_; }
  std::uint64_t position() noexcept {
    Recall();
    return backend_ ? backend_->position() : Pos();
  }

  // ---- The cursor lent to a handle, and the record found ahead ----

  // Takes the position back from the handle that holds it, which reads
  // through the state from then on, and opens a top-level record found
  // but not opened. Every call on the state begins here but the cursor's
  // fast path and FindNextTop().
  void Recall() noexcept {
    if (unsettled_) [[unlikely]]
      Settle();
  }
  // A handle going away gives back what it holds.
  void Forget(Cursor* cursor) noexcept {
    if (lent_ == cursor) Settle();
  }

  // Remaining() of the current record, asked by the handle holding the
  // cursor, which keeps it.
  std::uint64_t RemainingLent(const Cursor& cursor) const noexcept {
    TSLV_INVARIANT(lent_ == &cursor);
    return current_end_ - (window_offset_ + static_cast<std::uint64_t>(cursor.pos - window_));
  }

  // read<T> of a handle whose cursor is empty or short of the value: read
  // here, then lend the cursor to it while its record is current.
  template <FixedWidth T>
  T ReadFixedLending(std::uint64_t serial, Cursor* cursor) {
    const T value = ReadFixed<T>(serial);
    if (serial == current_ && !slow_) {
      TSLV_INVARIANT(!unsettled_);
      unsettled_ = true;
      lent_ = cursor;
      cursor->pos = pos_;
      cursor->limit = limit_;
    }
    return value;
  }

  // ---- Records ----

  // What a handle holds of its record.
  struct Found {
    Header header;
    std::uint64_t offset;
    std::uint64_t serial;
    std::uint32_t index;
  };

  // The next top-level record, where its header is the usual one and lies
  // whole in the window: found, but opened only when the state is next
  // used, as a walk over the headers never does. False where NextTop()
  // is to be asked.
  bool FindNextTop(Found& found) noexcept {
    const std::uint64_t at = next_top_;
    const std::uint8_t* const p = TopHeaderInWindow(at);
    if (p == nullptr || frames_.capacity() == 0) [[unlikely]]
      return false;
    namespace word_bits = wire::header_word;
    const std::uint16_t word = wire::DecodeFixed16(p);
    std::uint16_t schema = wire::kDefaultSchema;
    std::uint32_t length;
    std::size_t size;
    if ((word & kLayoutBits) == kOneByteLength &&
        (word & word_bits::kTypeBits) != word_bits::kTwoWordMark) [[likely]] {
      // Taken on the word's bits, so that the length's load waits on no
      // other: the next header's place then waits on that load alone.
      length = p[2];
      size = 3;
    } else {
      wire::RecordHeader header;
      size = DecodeOneWordHeader(p, header);
      schema = header.schema;
      length = header.length;
    }
    const std::uint64_t end = at + size + length;
    if (size == 0 || end > data_size_) [[unlikely]]
      return false;
    if (lent_ != nullptr) [[unlikely]]
      Settle();
    unsettled_ = true;
    pending_top_ = at;
    next_top_ = end;
    // Fields built whole in a register, not stored in parts and loaded.
    found.header = {static_cast<std::uint16_t>(word & word_bits::kTypeBits), schema, length,
                    static_cast<std::uint32_t>(size)};
    found.offset = at;
    found.serial = ++serials_;
    found.index = top_count_++;
    return true;
  }

  // The next top-level record, or null at the clean end of the data.
  const ReadFrame* NextTop() {
    Recall();
    const std::uint64_t at = next_top_;
    if (const std::uint8_t* const p = TopHeaderInWindow(at)) [[likely]] {
      wire::RecordHeader header;
      if (const std::size_t size = DecodeOneWordHeader(p, header)) [[likely]] {
        frames_.clear();
        pos_ = p + size;
        const ReadFrame& frame = Push(header, size, at, top_count_++);
        if (current_end_ > data_size_) [[unlikely]]
          LengthPastData(frame);
        next_top_ = current_end_;
        return &frame;
      }
    }
    return NextTopFallback();
  }

  // The top-level header at `at` where the state reads from its window and
  // kMaxHeaderSize bytes lie there from it, else null.
  const std::uint8_t* TopHeaderInWindow(std::uint64_t at) const noexcept {
    if (slow_ || at - window_offset_ > static_cast<std::size_t>(window_end_ - window_))
      return nullptr;
    const std::uint8_t* const p = window_ + (at - window_offset_);
    return window_end_ - p >= static_cast<std::ptrdiff_t>(wire::kMaxHeaderSize) ? p : nullptr;
  }

  // The header at p, of which kMaxHeaderSize bytes lie in the window, where
  // its type is in its word: its size, else 0. Decoded from one load, so
  // that a walk over records waits on no load but the header's own.
  static std::size_t DecodeOneWordHeader(const std::uint8_t* p,
                                         wire::RecordHeader& header) noexcept {
    namespace word_bits = wire::header_word;
    const std::uint64_t bits = wire::DecodeFixed64(p);
    const auto word = static_cast<std::uint16_t>(bits >> 48);
    if ((word & word_bits::kTypeBits) == word_bits::kTwoWordMark) return 0;
    const unsigned code = word >> word_bits::kLengthWidthShift;
    const unsigned length_size = code == 3 ? 4u : code;
    const bool has_schema = (word & word_bits::kSchemaPresent) != 0;
    const unsigned size = 2 + (has_schema ? 2 : 0) + length_size;
    header.type = word & word_bits::kTypeBits;
    header.string_length = (word & word_bits::kStringLengthFlag) != 0;
    if (has_schema) header.schema = static_cast<std::uint16_t>(bits >> 32);
    header.length = static_cast<std::uint32_t>((bits >> (64 - 8 * size)) &
                                               ((std::uint64_t{1} << (8 * length_size)) - 1));
    return size;
  }

  // The next record nested in the record `parent`, read where that record
  // stands, or null at its end. A nested record still open is left first.
  const ReadFrame* NextChild(std::uint64_t parent) {
    Recall();
    if (slow_) [[unlikely]]
      return backend_ ? backend_->NextChild(parent) : Thrown();
    std::size_t depth;
    if (Pos() == current_end_ && frames_.size() >= 2 &&
        frames_[frames_.size() - 2].serial == parent) [[likely]] {
      // The last child was read to its end, where the next one begins.
      depth = frames_.size() - 2;
      frames_.pop();
    } else {
      depth = Enter(parent);
    }
    const ReadFrame& up = frames_[depth];
    const std::uint64_t at = Pos();
    const std::uint64_t up_end = up.end;
    const std::uint32_t index = up.children;
    if (at >= up_end || up_end - at < wire::kMinHeaderSize || Available() < wire::kMaxHeaderSize)
        [[unlikely]]
      return NextChildFallback(depth, at, index);
    const wire::HeaderLayout layout = wire::HeaderLayout::Of(wire::DecodeFixed16(pos_));
    const std::uint8_t* const p = pos_;
    pos_ += layout.size();
    ++frames_[depth].children;
    const ReadFrame& frame = Push(wire::DecodeWhole(p, layout), layout.size(), at, index);
    if (current_end_ > up_end) [[unlikely]]
      PastEnclosingRecord(up_end);
    return &frame;
  }

  // Leaves the record `serial` (and any record open inside it); the
  // enclosing record reads on after it.
  void Leave(std::uint64_t serial) {
    Recall();
    if (backend_) return backend_->Leave(serial);
    const std::size_t depth = Find(serial);
    const std::uint64_t end = frames_[depth].end;
    frames_.truncate(depth);
    Innermost();
    if (depth != 0) MoveTo(end);  // a top-level record is stepped over by the next header read
  }

  // Steps over `bytes` bytes of the record `serial`.
  void Skip(std::uint64_t serial, std::uint64_t bytes) {
    Recall();
    if (backend_) return backend_->Skip(serial, bytes);
    ReadFrame& frame = Current(serial);
    if (bytes > frame.end - Pos()) PastEnd(frame, bytes, Pos());
    MoveTo(Pos() + bytes);
  }

  // Bytes of the record `serial` still to read; 0 for a record left.
  std::uint64_t Remaining(std::uint64_t serial) noexcept {
    Recall();
    if (serial == current_) [[likely]]
      return current_end_ - Pos();
    if (backend_) return backend_->Remaining(serial);
    for (std::size_t d = frames_.size(); d-- > 0;) {
      if (frames_[d].serial != serial) continue;
      const std::uint64_t at = d + 1 < frames_.size() ? frames_[d + 1].end : Pos();
      return frames_[d].end - at;
    }
    return 0;
  }

  std::string PathOf(std::uint64_t serial) {
    Recall();
    if (backend_) return backend_->PathOf(serial);
    for (std::size_t d = frames_.size(); d-- > 0;) {
      if (frames_[d].serial == serial) return Path(d);
    }
    throw Error(Fault::misuse, "the record was left; its path is gone");
  }

  // ---- Values ----

  template <FixedWidth T>
  T ReadFixed(std::uint64_t serial) {
    Recall();
    if (serial == current_ && static_cast<std::size_t>(limit_ - pos_) >= sizeof(T)) [[likely]] {
      const T value = DecodeAs<T>(pos_);
      pos_ += sizeof(T);
      return value;
    }
    return ReadFixedFallback<T>(serial);
  }

  // `count` values at once: the bounds are checked once for all of them.
  template <FixedWidth T>
  void ReadFixedMany(std::uint64_t serial, T* values, std::size_t count) {
    Recall();
    if (backend_) return backend_->ReadFixedMany(serial, kFixedKind<T>, values, count);
    const ReadFrame& frame = Current(serial);
    if ((frame.end - Pos()) / sizeof(T) < count) PastEnd(frame, count * sizeof(T), Pos());
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t start = Pos();
      if (Ensure(sizeof(T)) < sizeof(T)) DataEnded(frame, start);
      values[i] = DecodeAs<T>(pos_);
      pos_ += sizeof(T);
    }
  }

  // The non-throwing read: false where read would throw. A record with a
  // nested one still open leaves it first, if it can.
  template <FixedWidth T>
  bool TryReadFixed(std::uint64_t serial, T* out) noexcept {
    Recall();
    if (serial == current_ && static_cast<std::size_t>(limit_ - pos_) >= sizeof(T)) [[likely]] {
      *out = DecodeAs<T>(pos_);
      pos_ += sizeof(T);
      return true;
    }
    if (backend_) return backend_->TryReadFixed(serial, kFixedKind<T>, out);
    try {
      *out = ReadFixedFallback<T>(serial);
      return true;
    } catch (...) {
      return false;
    }
  }

  // The 8/16 and 16/32 compact forms: bit 7 of the first byte asks for the
  // longer form, whose second part is read as a part of its own.
  std::uint16_t ReadCompact16(std::uint64_t serial) {
    Recall();
    if (serial == current_ && limit_ - pos_ >= 2) [[likely]] {
      const std::uint16_t value = wire::DecodeCompact16(pos_);
      pos_ += wire::Compact16SizeAt(*pos_);
      return value;
    }
    if (backend_) return backend_->ReadCompact16(serial);
    std::uint8_t form[2] = {};
    Current(serial);
    const std::uint64_t start = Pos();
    ReadParts(serial, start, form, 1);
    if (wire::Compact16SizeAt(form[0]) == 2) ReadParts(serial, start, form + 1, 1);
    return wire::DecodeCompact16(form);
  }
  std::uint32_t ReadCompact32(std::uint64_t serial) {
    Recall();
    if (serial == current_ && limit_ - pos_ >= 4) [[likely]] {
      const std::uint32_t value = wire::DecodeCompact32(pos_);
      pos_ += wire::Compact32SizeAt(*pos_);
      return value;
    }
    if (backend_) return backend_->ReadCompact32(serial);
    std::uint8_t form[4] = {};
    Current(serial);
    const std::uint64_t start = Pos();
    ReadParts(serial, start, form, 2);
    if (wire::Compact32SizeAt(form[0]) == 4) ReadParts(serial, start, form + 2, 2);
    return wire::DecodeCompact32(form);
  }

  // Two or four twips read as one value: its bounds are those of its
  // shortest form, and a value that then runs past its record is refused
  // with the position at the record's end.
  void ReadTwips(std::uint64_t serial, std::int32_t* twips, std::size_t count) {
    Recall();
    if (backend_) return backend_->ReadTwips(serial, twips, count);
    ReadFrame& frame = Current(serial);
    const std::uint64_t start = Pos();
    if (frame.end - start < 2 * count) PastEnd(frame, 2 * count, start);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t have = Ensure(4);
      if (have < 2 || have < wire::Compact32SizeAt(*pos_)) {
        pos_ += have;
        ValueCut(frame, start);
      }
      twips[i] = static_cast<std::int32_t>(wire::DecodeCompact32(pos_));
      pos_ += wire::Compact32SizeAt(*pos_);
    }
    if (Pos() > frame.end) {
      MoveTo(frame.end);
      throw Error(Fault::read_past_record, "the value runs past the end of the record", start,
                  Path(frame));
    }
  }

  void ReadDayAndSeconds(std::uint64_t serial, std::int32_t* day, std::int32_t* seconds) {
    Recall();
    if (serial == current_ && limit_ - pos_ >= 8) [[likely]] {
      *day = static_cast<std::int32_t>(wire::DecodeFixed32(pos_));
      *seconds = static_cast<std::int32_t>(wire::DecodeFixed32(pos_ + 4));
      pos_ += 8;
      return;
    }
    if (backend_) return backend_->ReadDayAndSeconds(serial, day, seconds);
    std::uint8_t bytes[8];
    Current(serial);
    ReadParts(serial, Pos(), bytes, 8);
    *day = static_cast<std::int32_t>(wire::DecodeFixed32(bytes));
    *seconds = static_cast<std::int32_t>(wire::DecodeFixed32(bytes + 4));
  }

  void ReadBlock(std::uint64_t serial, std::uint8_t* bytes, std::size_t size) {
    Recall();
    if (serial == current_ && static_cast<std::size_t>(limit_ - pos_) >= size) [[likely]] {
      if (size != 0) std::memcpy(bytes, pos_, size);
      pos_ += size;
      return;
    }
    if (backend_) return backend_->ReadBlock(serial, bytes, size);
    ReadFrame& frame = Current(serial);
    const std::uint64_t start = Pos();
    if (size > frame.end - start) PastEnd(frame, size, start);
    while (size > 0) {
      const std::size_t have = std::min(Ensure(std::min(size, kWindowStep)), size);
      if (have == 0) DataEnded(frame, start);
      std::memcpy(bytes, pos_, have);
      pos_ += have;
      bytes += have;
      size -= have;
    }
  }

  // The next string, in the record's own form.
  void ReadText(std::uint64_t serial, std::u16string& text) {
    Recall();
    if (backend_) return backend_->ReadText(serial, text);
    ReadFrame& frame = Current(serial);
    const std::uint64_t start = Pos();
    const std::span<const std::uint8_t> bytes = ReadStringBytes(frame, start);
    if (!DecodeWireUtf8(bytes.data(), bytes.size(), text)) IllFormed(frame, start);
  }

  // The next string as UTF-8, which has no form for a surrogate.
  void ReadUtf8(std::uint64_t serial, std::string& text) {
    Recall();
    if (backend_) return backend_->ReadUtf8(serial, text);
    ReadFrame& frame = Current(serial);
    if (frame.length_prefixed == 0 && ReadAsciiInPlace(text)) return;
    const std::uint64_t start = Pos();
    const std::span<const std::uint8_t> bytes = ReadStringBytes(frame, start);
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    if (SkipPlainAscii(bytes.data(), bytes.data() + bytes.size()) != bytes.data() + bytes.size() &&
        !IsWellFormedUtf8({chars, bytes.size()})) {
      text.clear();
      IllFormed(frame, start);
    }
    text.assign(chars, bytes.size());
  }

 private:
  ~ReadState() = default;

  void UseBytes(std::span<const std::uint8_t> bytes) {
    window_ = pos_ = limit_ = bytes.data();
    window_end_ = bytes.data() + bytes.size();
    data_size_ = bytes.size();
  }

  TSLV_CPP_COLD [[noreturn]] const ReadFrame* Thrown() const { throw *failed_; }

  // Brings the state up to date: the position back from the handle that
  // holds it, or the top-level record found last opened.
  void Settle() noexcept {
    unsettled_ = false;
    if (lent_ != nullptr) {
      pos_ = lent_->pos;
      lent_->pos = lent_->limit = nullptr;
      lent_ = nullptr;
    }
    if (pending_top_ != kNothingPending) {
      const std::uint64_t at = std::exchange(pending_top_, kNothingPending);
      const std::uint8_t* const p = window_ + (at - window_offset_);
      wire::RecordHeader header;
      const std::size_t size = DecodeOneWordHeader(p, header);
      TSLV_INVARIANT(size != 0 && frames_.capacity() >= 1);
      frames_.clear();
      pos_ = p + size;
      Push(header, size, at, top_count_ - 1, serials_);
    }
  }

  // ---- Records ----

  const ReadFrame& Push(const wire::RecordHeader& header, std::size_t header_size, std::uint64_t at,
                        std::uint32_t index) {
    return Push(header, header_size, at, index, ++serials_);
  }
  const ReadFrame& Push(const wire::RecordHeader& header, std::size_t header_size, std::uint64_t at,
                        std::uint32_t index, std::uint64_t serial) {
    ReadFrame& frame = frames_.push();
    // The type, schema and length in one store: the handle's copy loads
    // them whole, and a load over several smaller stores just made waits.
    static_assert(offsetof(Header, type) == 0 && offsetof(Header, schema) == 2 &&
                  offsetof(Header, length) == 4);
    const std::uint64_t fields = std::uint64_t{header.type} | std::uint64_t{header.schema} << 16 |
                                 std::uint64_t{header.length} << 32;
    std::uint8_t word[8];
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(word, &fields, 8);
    } else {
      std::memcpy(word, &header.type, 2);
      std::memcpy(word + 2, &header.schema, 2);
      std::memcpy(word + 4, &header.length, 4);
    }
    std::memcpy(static_cast<void*>(&frame.header), word, 8);
    frame.header.header_length = static_cast<std::uint32_t>(header_size);
    // What follows is taken from the values, not loaded back from the frame.
    const std::uint64_t end = at + header_size + header.length;
    frame.offset = at;
    frame.end = end;
    frame.serial = serial;
    frame.index = index;
    frame.children = 0;
    frame.length_prefixed = header.string_length ? 1 : 0;
    current_ = serial;
    current_end_ = end;
    UpdateLimit();
    return frame;
  }

  // The header at the position, which lies whole in the data, or where
  // the data ends inside it, what arrived of it.
  struct HeaderRead {
    wire::DecodedHeader decoded;
    std::size_t arrived = 0;  // bytes of it the data holds, up to its size
    bool whole() const { return decoded.whole == wire::HeaderPart::kLength; }
  };
  HeaderRead ReadHeaderHere() {
    HeaderRead read;
    const std::size_t have = Ensure(wire::kMaxHeaderSize);
    read.decoded = wire::DecodeFrom({pos_, std::min(have, wire::kMaxHeaderSize)});
    if (read.whole()) {
      read.arrived = read.decoded.size;
    } else {
      // What a header cut by the data left: the fields that arrived whole,
      // and the bytes of the one cut.
      const std::size_t size = have >= wire::kMinHeaderSize
                                   ? wire::HeaderLayout::Of(wire::DecodeFixed16(pos_)).size()
                                   : wire::kMinHeaderSize;
      read.arrived = std::min(have, size);
    }
    return read;
  }

  TSLV_CPP_COLD const ReadFrame* NextTopFallback() {
    if (backend_) return backend_->NextTop();
    if (failed_) throw *failed_;
    frames_.clear();
    current_ = 0;
    const std::uint64_t at = next_top_;
    if (data_size_ != kUnknown && at >= data_size_) return nullptr;
    MoveTo(at);
    const HeaderRead read = ReadHeaderHere();
    if (!read.whole()) {
      if (read.arrived == 0 && data_size_ == kUnknown) return nullptr;
      Fatal(Error(Fault::truncated_header, "the data ends inside a record header", at,
                  StepText(read.decoded.whole >= wire::HeaderPart::kType, read.decoded.header.type,
                           top_count_)),
            at);
    }
    pos_ += read.decoded.size;
    const ReadFrame& frame = Push(read.decoded.header, read.decoded.size, at, top_count_++);
    if (data_size_ != kUnknown && frame.end > data_size_) LengthPastData(frame);
    next_top_ = frame.end;
    return &frame;
  }

  TSLV_CPP_COLD const ReadFrame* NextChildFallback(std::size_t depth, std::uint64_t at,
                                                   std::uint32_t index) {
    const std::uint64_t up_end = frames_[depth].end;
    MakeCurrent(depth);
    if (at >= up_end) return nullptr;
    if (up_end - at < wire::kMinHeaderSize) {
      throw Error(Fault::length_past_record,
                  "1 byte is left in the record, too short for a record header", at,
                  Path(depth) + "/?[" + std::to_string(index) + "]");
    }
    const HeaderRead read = ReadHeaderHere();
    if (!read.whole()) {
      pos_ += read.arrived;
      const std::string path =
          Path(depth) + "/" +
          StepText(read.decoded.whole >= wire::HeaderPart::kType, read.decoded.header.type, index);
      MoveTo(std::min(Pos(), up_end));
      // Data of known size holds the whole enclosing record.
      if (data_size_ != kUnknown) {
        throw Error(Fault::length_past_record,
                    "the record header runs past the end of its enclosing record", at, path);
      }
      throw Error(Fault::truncated_header, "the data ends inside a record header", at, path);
    }
    pos_ += read.decoded.size;
    ++frames_[depth].children;
    const ReadFrame& frame = Push(read.decoded.header, read.decoded.size, at, index);
    if (frame.end > up_end) PastEnclosingRecord(up_end);
    return &frame;
  }

  TSLV_CPP_COLD [[noreturn]] void LengthPastData(const ReadFrame& frame) {
    Fatal(
        Error(Fault::length_past_data,
              "the record's length " + std::to_string(frame.header.length) +
                  " reaches past the end of the data (" + BytesText(data_size_ - Pos()) + " left)",
              frame.offset, Path(0)),
        frame.offset);
  }

  // The nested record just read reaches past its enclosing one, which
  // stays current, read on from where the bad header ended.
  TSLV_CPP_COLD [[noreturn]] void PastEnclosingRecord(std::uint64_t up_end) {
    const ReadFrame& frame = frames_.back();
    const std::string what = Pos() > up_end
                                 ? "the record header runs past the end of its enclosing record"
                                 : "the record's length " + std::to_string(frame.header.length) +
                                       " reaches past the end of its enclosing record (" +
                                       BytesText(up_end - Pos()) + " left)";
    Error error(Fault::length_past_record, what, frame.offset, Path(frames_.size() - 1));
    frames_.pop();
    Innermost();
    if (Pos() > up_end) MoveTo(up_end);
    throw error;
  }

  // A fault in the structure of the top-level records: nothing after it
  // can be found, so every later call reports it again.
  TSLV_CPP_COLD [[noreturn]] void Fatal(Error error, std::uint64_t at) {
    failed_ = error;
    slow_ = true;
    frames_.clear();
    current_ = 0;
    if (at - window_offset_ <= static_cast<std::size_t>(window_end_ - window_)) {
      pos_ = window_ + (at - window_offset_);
    }
    throw error;
  }

  // Makes the record at `depth`, the innermost one open, current.
  void MakeCurrent(std::size_t depth) noexcept {
    current_ = frames_[depth].serial;
    current_end_ = frames_[depth].end;
    UpdateLimit();
  }
  // Takes note of the innermost open record.
  void Innermost() noexcept {
    if (frames_.empty()) {
      current_ = 0;
      current_end_ = 0;
      limit_ = pos_;
    } else {
      MakeCurrent(frames_.size() - 1);
    }
  }

  // The innermost open record, when `serial` names it.
  ReadFrame& Current(std::uint64_t serial) {
    if (serial == current_) [[likely]]
      return frames_.back();
    return frames_[Enter(serial)];
  }
  // Makes the record `serial` the innermost one open, leaving the records
  // open inside it.
  std::size_t Enter(std::uint64_t serial) {
    if (serial == current_) return frames_.size() - 1;
    const std::size_t depth = frames_.size() >= 2 && frames_[frames_.size() - 2].serial == serial
                                  ? frames_.size() - 2
                                  : Find(serial);
    const std::uint64_t end = frames_[depth + 1].end;
    frames_.truncate(depth + 1);
    MakeCurrent(depth);
    MoveTo(end);
    return depth;
  }
  std::size_t Find(std::uint64_t serial) const {
    if (failed_) throw *failed_;
    for (std::size_t d = frames_.size(); d-- > 0;) {
      if (frames_[d].serial == serial) return d;
    }
    throw Error(Fault::misuse, "the record was left and can no longer be read", Pos());
  }

  std::string Path(std::size_t depth) const { return PathText(frames_.data(), depth); }
  std::string Path(const ReadFrame& frame) const {
    return Path(static_cast<std::size_t>(&frame - frames_.data()));
  }

  // ---- Position and window ----

  std::uint64_t Pos() const noexcept {
    return window_offset_ + static_cast<std::uint64_t>(pos_ - window_);
  }
  std::size_t Available() const noexcept { return static_cast<std::size_t>(window_end_ - pos_); }
  // Reads stop at the innermost record's end, or the window's where that
  // comes first.
  void UpdateLimit() noexcept {
    const std::uint64_t left = current_end_ > Pos() ? current_end_ - Pos() : 0;
    limit_ = pos_ + std::min<std::uint64_t>(left, Available());
  }

  // Makes `n` bytes from the position lie in the window, or as many as the
  // data still holds; returns how many do.
  std::size_t Ensure(std::size_t n) {
    if (Available() >= n || !file_ || file_->mapped()) return Available();
    return Refill(n);
  }
  TSLV_CPP_COLD std::size_t Refill(std::size_t n) {
    const std::uint64_t at = Pos();
    const std::size_t kept = Available();
    if (buffer_.size() < std::max(n, kWindowStep)) {
      std::vector<std::uint8_t> grown(std::max({n, kWindowStep, 2 * buffer_.size()}));
      if (kept != 0) std::memcpy(grown.data(), pos_, kept);
      buffer_.swap(grown);
    } else if (kept != 0) {
      std::memmove(buffer_.data(), pos_, kept);
    }
    window_offset_ = at;
    std::size_t filled = kept;
    while (filled < n && !at_eof_) {
      const std::size_t got = file_->read(buffer_.data() + filled, buffer_.size() - filled);
      if (got == 0) at_eof_ = true;
      filled += got;
    }
    window_ = pos_ = buffer_.data();
    window_end_ = window_ + filled;
    UpdateLimit();
    return Available();
  }

  // Moves to `target`: back only within the window, which holds the value
  // or header just read; on past it by stepping over the bytes between.
  void MoveTo(std::uint64_t target) {
    const std::uint64_t in_window = target - window_offset_;
    if (target >= window_offset_ && in_window <= static_cast<std::size_t>(window_end_ - window_)) {
      pos_ = window_ + in_window;
    } else if (!file_ || file_->mapped()) {
      // Past the end of the data, as a seek may go; nothing is read there.
      window_offset_ = target;
      window_ = pos_ = window_end_;
    } else {
      TSLV_INVARIANT(target >= window_offset_);  // back only within the window
      const std::uint64_t beyond = target - (window_offset_ + (window_end_ - window_));
      if (!at_eof_ && file_->skip(beyond) < beyond) at_eof_ = true;
      window_offset_ = target;
      window_ = pos_ = window_end_ = buffer_.data();
    }
    UpdateLimit();
  }

  // ---- Values ----

  template <FixedWidth T>
  TSLV_CPP_COLD T ReadFixedFallback(std::uint64_t serial) {
    if (backend_) {
      T value{};
      backend_->ReadFixed(serial, kFixedKind<T>, &value);
      return value;
    }
    std::uint8_t bytes[sizeof(T)];
    Current(serial);
    ReadParts(serial, Pos(), bytes, sizeof(T));
    return DecodeAs<T>(bytes);
  }

  // `n` bytes of a value that began at `start` into `to`.
  void ReadParts(std::uint64_t serial, std::uint64_t start, std::uint8_t* to, std::size_t n) {
    const ReadFrame& frame = Current(serial);
    if (frame.end - Pos() < n) PastEnd(frame, n, start);
    const std::size_t have = Ensure(n);
    if (have < n) {
      pos_ += have;
      DataEnded(frame, start);
    }
    std::memcpy(to, pos_, n);
    pos_ += n;
  }

  TSLV_CPP_COLD [[noreturn]] void PastEnd(const ReadFrame& frame, std::uint64_t wanted,
                                          std::uint64_t start) const {
    const std::uint64_t left = frame.end - Pos();
    throw Error(Fault::read_past_record,
                "a read of " + BytesText(wanted) + " runs past the end of the record (" +
                    BytesText(left) + " left)",
                start, Path(frame));
  }
  // The data ended inside a value that began at `start`; the position is
  // where it ended.
  TSLV_CPP_COLD [[noreturn]] void DataEnded(const ReadFrame& frame, std::uint64_t start) const {
    throw Error(Fault::truncated_value, "the data ends inside a value", start, Path(frame));
  }
  // A value of several parts cut by the data: past its record if the data
  // went on beyond that, else cut.
  TSLV_CPP_COLD [[noreturn]] void ValueCut(const ReadFrame& frame, std::uint64_t start) {
    if (Pos() > frame.end) {
      MoveTo(frame.end);
      throw Error(Fault::read_past_record, "the value runs past the end of the record", start,
                  Path(frame));
    }
    DataEnded(frame, start);
  }
  TSLV_CPP_COLD [[noreturn]] void IllFormed(const ReadFrame& frame, std::uint64_t start) const {
    throw Error(Fault::ill_formed_string, "the string is not well-formed UTF-8", start,
                Path(frame));
  }

  // ---- Strings ----

  // The usual string: ASCII, its 00 byte before the limit. Copied as it is
  // scanned into the storage `text` has, the bytes it holds first, which
  // take no resize; or scanned, then copied.
  bool ReadAsciiInPlace(std::string& text) {
    constexpr std::size_t kMostFilled = 4096;  // bytes of the storage made text first
    const auto left = static_cast<std::size_t>(limit_ - pos_);
    const std::size_t room =
        std::min({text.capacity(), left, std::max(text.size(), std::size_t{64}) + kMostFilled});
    if (room > 32) {
      const std::size_t held = std::min(text.size(), room);
      std::size_t count = CopyUntilZeroOrHigh(pos_, held, text.data());
      if (count == held && held < room && pos_[held] != wire::string_form::kTerminator) {
        text.resize(room);
        count += CopyUntilZeroOrHigh(pos_ + held, room - held, text.data() + held);
      }
      const bool longer =
          count == room && (room == left || pos_[room] != wire::string_form::kTerminator);
      if (!longer) {
        if (pos_[count] != wire::string_form::kTerminator) return false;  // not ASCII
        if (count != text.size()) text.resize(count);
        pos_ += count + 1;
        return true;
      }
    }
    const std::uint8_t* const stop = FindZeroOrHigh(pos_, limit_);
    if (stop == limit_ || *stop != wire::string_form::kTerminator) return false;
    const auto length = static_cast<std::size_t>(stop - pos_);
    // Room for the 00 byte and a vector beyond, for the next string of the size.
    if (text.capacity() < length + 64) text.reserve(length + 64);
    text.assign(reinterpret_cast<const char*>(pos_), length);
    pos_ = stop + 1;
    return true;
  }

  static const void* FindZero(const std::uint8_t* p, std::size_t n) noexcept {
    return n == 0 ? nullptr : std::memchr(p, wire::string_form::kTerminator, n);
  }

  // The text bytes of the next string, before any 00 byte among them, with
  // the string consumed. A string that runs past its record is refused
  // with the position at the record's end.
  std::span<const std::uint8_t> ReadStringBytes(ReadFrame& frame, std::uint64_t start) {
    const std::uint64_t left = frame.end - start;
    if (left == 0) PastEnd(frame, 1, start);
    if (frame.length_prefixed != 0) return ReadCountedBytes(frame, start, left);
    // Terminated: the usual case lies whole in the record.
    const void* zero = FindZero(pos_, static_cast<std::size_t>(limit_ - pos_));
    if (zero == nullptr) zero = FindTerminator(frame, start);
    const std::uint8_t* const text = pos_;
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text);
    pos_ += length + 1;
    if (length + 1 > left) {
      MoveTo(frame.end);
      throw Error(Fault::read_past_record, "the string runs past the end of the record", start,
                  Path(frame));
    }
    return {text, length};
  }

  // The 00 byte of a terminated string that does not end before the limit:
  // beyond the record (refused then), or beyond the window.
  TSLV_CPP_COLD const void* FindTerminator(const ReadFrame& frame, std::uint64_t start) {
    std::size_t searched = 0;
    for (;;) {
      const std::size_t have = Available();
      if (const void* zero = FindZero(pos_ + searched, have - searched)) {
        return zero;
      }
      searched = have;
      if (Ensure(have + kWindowStep) == have) break;
    }
    // The data ended first: the string is given back to its record.
    throw Error(Fault::truncated_value, "the data ends inside a string", start, Path(frame));
  }

  std::span<const std::uint8_t> ReadCountedBytes(ReadFrame& frame, std::uint64_t start,
                                                 std::uint64_t left) {
    namespace string_form = wire::string_form;
    const std::size_t have = Ensure(string_form::kCountSize);
    if (have < string_form::kCountSize) {
      pos_ += have;
      if (Pos() > frame.end) MoveTo(frame.end);
      throw Error(Fault::truncated_value, "the data ends inside a string", start, Path(frame));
    }
    const std::uint32_t count = wire::DecodeFixed32(pos_);
    pos_ += string_form::kCountSize;
    if (count == string_form::kNoTextCount || count == string_form::kEmptyTextCount) {
      if (string_form::kCountSize + count > left) {
        MoveTo(frame.end);
        throw Error(Fault::read_past_record, "the string runs past the end of the record", start,
                    Path(frame));
      }
      // A count of 1 stands for the empty text, its one byte never looked at.
      MoveTo(Pos() + count);
      return {};
    }
    const std::size_t arrived = std::min<std::uint64_t>(Ensure(count), count);
    const std::uint8_t* const text = pos_;
    pos_ += arrived;
    if (string_form::kCountSize + std::uint64_t{arrived} > left) {
      MoveTo(frame.end);
      throw Error(Fault::read_past_record, "the string runs past the end of the record", start,
                  Path(frame));
    }
    if (arrived < count) {
      if (string_form::kCountSize + std::uint64_t{count} > left) {
        throw Error(Fault::read_past_record, "the string runs past the end of the record", start,
                    Path(frame));
      }
      throw Error(Fault::truncated_value, "the data ends inside a string", start, Path(frame));
    }
    // The text ends at its first 00 byte, well-formed only if nothing but
    // 00 bytes follow it.
    const auto* zero = static_cast<const std::uint8_t*>(FindZero(text, arrived));
    if (zero == nullptr) return {text, arrived};
    if (std::any_of(zero, text + arrived, [](std::uint8_t b) { return b != 0; })) {
      IllFormed(frame, start);
    }
    return {text, static_cast<std::size_t>(zero - text)};
  }

  // Fields in the order the fast paths use them.
  const std::uint8_t* pos_ = nullptr;  // the next byte
  const std::uint8_t* limit_ =
      nullptr;                     // reads stop here: the innermost record's end or the window's
  std::uint64_t current_ = 0;      // serial of the innermost open record, 0 for none
  std::uint64_t current_end_ = 0;  // and its end
  const std::uint8_t* window_ = nullptr;  // the bytes at hand, from window_offset_ in the data
  const std::uint8_t* window_end_ = nullptr;
  std::uint64_t window_offset_ = 0;
  std::uint64_t data_size_ = 0;  // kUnknown for a file read through the window
  std::uint64_t next_top_ = 0;   // where the next top-level header begins
  std::uint32_t top_count_ = 0;
  bool slow_ = false;  // a backend, or a fault nothing reads past
  bool at_eof_ = false;
  std::uint32_t refs_ = 0;
  bool unsettled_ = false;  // a cursor is lent, or a top-level record waits to be opened
  std::uint64_t serials_ = 0;
  Cursor* lent_ = nullptr;  // the handle holding the position, which pos_ lags then
  // The header of the top-level record found last, not yet opened: frames_
  // and the position are those of the record before until Settle(). Apart
  // from serials_: the two stored as one would not reach the next load of it.
  std::uint64_t pending_top_ = kNothingPending;
  FrameStack<ReadFrame> frames_;
  std::optional<Error> failed_;
  std::unique_ptr<ReadBackend> backend_;
  std::unique_ptr<InputFile> file_;
  std::vector<std::uint8_t> owned_;
  std::vector<std::uint8_t> buffer_;  // the window of a file that is not mapped
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_READ_STATE_HPP_
