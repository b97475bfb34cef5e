// Reading TSLV from bytes in memory: a position in a span and the limits
// of the records open around it, as protobuf's coded streams keep theirs
// (PushLimit, PopLimit, BytesUntilLimit). Reads stop at the innermost limit;
// a value that does not lie whole before it is not read, and nothing is
// consumed. The common cases inline; the rest out of line, named so.
#ifndef TSLV_WIRE_READER_H_
#define TSLV_WIRE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tslv/wire/check.h>
#include <tslv/wire/coding.h>
#include <tslv/wire/format.h>
#include <tslv/wire/header.h>

namespace tslv::wire {

class Reader {
 public:
  Reader() = default;
  explicit Reader(std::span<const std::uint8_t> bytes)
      : begin_(bytes.data()), at_(bytes.data()), end_(bytes.data() + bytes.size()), limit_(end_) {}

  // ---- Where it stands ----

  std::size_t position() const { return static_cast<std::size_t>(at_ - begin_); }
  const std::uint8_t* at() const { return at_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  // The bytes from the position to the innermost limit.
  std::span<const std::uint8_t> available() const {
    return {at_, static_cast<std::size_t>(limit_ - at_)};
  }
  // True when the next n bytes, at least one, lie before the limit.
  bool Has(std::size_t n) const { return n - 1 < static_cast<std::size_t>(limit_ - at_); }
  // The next n bytes, which lie before the limit, consumed.
  const std::uint8_t* Take(std::size_t n) {
    TSLV_INVARIANT(n <= static_cast<std::size_t>(limit_ - at_));
    const std::uint8_t* bytes = at_;
    at_ += n;
    return bytes;
  }
  // Moves to a position, back or on, no further than the limit.
  void Seek(std::size_t position) {
    TSLV_INVARIANT(position <= static_cast<std::size_t>(limit_ - begin_));
    at_ = begin_ + position;
  }
  // Moves over n bytes; false, not moving, where they reach past the limit.
  bool Skip(std::size_t n) {
    if (n > static_cast<std::size_t>(limit_ - at_)) return false;
    at_ += n;
    return true;
  }

  // ---- Limits ----

  // Reads stop n bytes on, or at the limit before where that comes first.
  // Returns what PopLimit needs to give the limit before back.
  using Limit = std::size_t;
  Limit PushLimit(std::size_t n) {
    const Limit before = static_cast<Limit>(limit_ - begin_);
    if (n < static_cast<std::size_t>(limit_ - at_)) limit_ = at_ + n;
    return before;
  }
  void PopLimit(Limit before) {
    TSLV_INVARIANT(before <= size() && begin_ + before >= limit_);
    limit_ = begin_ + before;
  }
  std::size_t BytesUntilLimit() const { return static_cast<std::size_t>(limit_ - at_); }

  // ---- Values: false, with nothing consumed, where one is not whole ----

  bool ReadByte(std::uint8_t* value) {
    if (!Has(1)) return false;
    *value = *at_++;
    return true;
  }
  bool ReadFixed16(std::uint16_t* value) { return ReadWith<2>(value, DecodeFixed16); }
  bool ReadFixed32(std::uint32_t* value) { return ReadWith<4>(value, DecodeFixed32); }
  bool ReadFixed64(std::uint64_t* value) { return ReadWith<8>(value, DecodeFixed64); }
  bool ReadDouble(double* value) { return ReadWith<8>(value, DecodeDouble); }
  bool ReadCompact16(std::uint16_t* value) {
    if (!Has(1) || !Has(Compact16SizeAt(*at_))) return false;
    *value = DecodeCompact16(at_);
    at_ += Compact16SizeAt(*at_);
    return true;
  }
  bool ReadCompact32(std::uint32_t* value) {
    if (!Has(2) || !Has(Compact32SizeAt(*at_))) return false;
    const std::size_t size = Compact32SizeAt(*at_);
    *value = DecodeCompact32(at_);
    at_ += size;
    return true;
  }
  // A header that lies whole before the limit, and its size.
  bool ReadHeader(RecordHeader* header, std::size_t* size) {
    if (!Has(kMinHeaderSize)) return false;
    const HeaderLayout layout = HeaderLayout::Of(DecodeFixed16(at_));
    if (!Has(layout.size())) return false;
    *header = DecodeWhole(at_, layout);
    *size = layout.size();
    at_ += layout.size();
    return true;
  }
  // The bytes of a terminated string before its 00 byte, which lies before
  // the limit too, consumed with it.
  bool ReadTerminated(std::span<const std::uint8_t>* text) {
    const std::span<const std::uint8_t> rest = available();
    const void* end =
        rest.empty() ? nullptr : std::memchr(rest.data(), string_form::kTerminator, rest.size());
    if (end == nullptr) return false;
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - at_);
    *text = {at_, length};
    at_ += length + 1;
    return true;
  }

 private:
  template <std::size_t kSize, typename T, typename Decode>
  bool ReadWith(T* value, Decode decode) {
    if (!Has(kSize)) return false;
    *value = decode(at_);
    at_ += kSize;
    return true;
  }

  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  const std::uint8_t* limit_ = nullptr;  // the innermost: at end_ or before it
};

}  // namespace tslv::wire

#endif  // TSLV_WIRE_READER_H_
