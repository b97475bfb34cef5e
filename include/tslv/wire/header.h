// The record header: a header word, a type word in the two-word form, a
// schema field where the schema is not the default, and a length field of
// 0, 1, 2 or 4 bytes, each most significant byte first (format.h has the
// bits). A reader takes the word's bits 11 to 0 as the type unless they are
// the two-word mark.
#ifndef TSLV_WIRE_HEADER_H_
#define TSLV_WIRE_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include <tslv/wire/coding.h>
#include <tslv/wire/format.h>

namespace tslv::wire {

struct RecordHeader {
  std::uint16_t type = 0;
  std::uint16_t schema = kDefaultSchema;
  std::uint32_t length = 0;    // of the value area
  bool string_length = false;  // strings in the value area carry a byte count

  bool operator==(const RecordHeader&) const = default;
};

// Where a header's fields lie after its word; an absent field has size 0.
struct HeaderLayout {
  std::size_t type_size = 0;    // 2 in the two-word form
  std::size_t schema_size = 0;  // 2 with a schema field
  std::size_t length_size = 0;  // 0, 1, 2 or 4

  std::size_t size() const { return kMinHeaderSize + type_size + schema_size + length_size; }
  bool operator==(const HeaderLayout&) const = default;

  // As a header word says, reading.
  static HeaderLayout Of(std::uint16_t word) {
    using namespace header_word;
    return {(word & kTypeBits) == kTwoWordMark ? 2u : 0u, (word & kSchemaPresent) != 0 ? 2u : 0u,
            kLengthSizes[word >> kLengthWidthShift]};
  }
  // As the writer lays a header out: two words for a type above the one
  // word's, a schema field for another schema than the default, the
  // narrowest length field.
  static HeaderLayout For(const RecordHeader& header) {
    using namespace header_word;
    return {header.type > kMaxOneWordType ? 2u : 0u, header.schema != kDefaultSchema ? 2u : 0u,
            kLengthSizes[WidthCode(header.length)]};
  }
  // The width code of the narrowest length field for a length.
  static unsigned WidthCode(std::uint32_t length) {
    return length == 0 ? 0 : length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 3;
  }
};

namespace detail {

inline std::uint8_t* EncodeLength(std::uint8_t* p, std::uint32_t length, std::size_t size) {
  if (size == 4) {
    EncodeFixed32(p, length);
  } else if (size == 2) {
    EncodeFixed16(p, static_cast<std::uint16_t>(length));
  } else if (size == 1) {
    p[0] = static_cast<std::uint8_t>(length);
  }
  return p + size;
}

// The fields of `header` in the form given, which can carry them; returns
// their size.
inline std::size_t EncodeFields(std::uint8_t* out, const RecordHeader& header, bool two_word,
                                bool has_schema, unsigned width_code) {
  using namespace header_word;
  auto word = static_cast<std::uint16_t>(width_code << kLengthWidthShift);
  if (has_schema) word |= kSchemaPresent;
  if (header.string_length) word |= kStringLengthFlag;
  word |= two_word ? kTwoWordMark : header.type;
  EncodeFixed16(out, word);
  std::uint8_t* p = out + 2;
  if (two_word) {
    EncodeFixed16(p, header.type);
    p += 2;
  }
  if (has_schema) {
    EncodeFixed16(p, header.schema);
    p += 2;
  }
  return static_cast<std::size_t>(EncodeLength(p, header.length, kLengthSizes[width_code]) - out);
}

}  // namespace detail

// The header as the writer puts it, at out, which has room for it (at most
// kMaxHeaderSize bytes); returns its size.
inline std::size_t EncodeTo(std::uint8_t* out, const RecordHeader& header) {
  return detail::EncodeFields(out, header, header.type > header_word::kMaxOneWordType,
                              header.schema != kDefaultSchema,
                              HeaderLayout::WidthCode(header.length));
}

// The header in a layout of the caller's choosing, such as data the writer
// did not make has; returns its size, or 0 with nothing written where the
// layout cannot carry it: a type above 4095 or the two-word mark in one word,
// another schema than the default without a schema field, a length wider
// than its field, or sizes that are no field's.
inline std::size_t EncodeAs(std::uint8_t* out, const RecordHeader& header,
                            const HeaderLayout& layout) {
  using namespace header_word;
  const bool sizes = (layout.type_size == 0 || layout.type_size == 2) &&
                     (layout.schema_size == 0 || layout.schema_size == 2) &&
                     (layout.length_size == 0 || layout.length_size == 1 ||
                      layout.length_size == 2 || layout.length_size == 4);
  if (!sizes || kLengthSizes[HeaderLayout::WidthCode(header.length)] > layout.length_size ||
      (layout.type_size == 0 && (header.type > kTypeBits || header.type == kTwoWordMark)) ||
      (layout.schema_size == 0 && header.schema != kDefaultSchema)) {
    return 0;
  }
  unsigned width_code = 0;
  while (kLengthSizes[width_code] != layout.length_size) ++width_code;
  return detail::EncodeFields(out, header, layout.type_size != 0, layout.schema_size != 0,
                              width_code);
}

// The header that lies whole at p, laid out as its word says.
inline RecordHeader DecodeWhole(const std::uint8_t* p, const HeaderLayout& layout) {
  using namespace header_word;
  const std::uint16_t word = DecodeFixed16(p);
  RecordHeader header;
  header.string_length = (word & kStringLengthFlag) != 0;
  header.type = word & kTypeBits;
  p += 2;
  if (layout.type_size != 0) {
    header.type = DecodeFixed16(p);
    p += 2;
  }
  if (layout.schema_size != 0) {
    header.schema = DecodeFixed16(p);
    p += 2;
  }
  header.length = layout.length_size == 4   ? DecodeFixed32(p)
                  : layout.length_size == 2 ? DecodeFixed16(p)
                  : layout.length_size == 1 ? p[0]
                                            : 0u;
  return header;
}

// The fields in wire order.
enum class HeaderPart { kNone, kWord, kType, kSchema, kLength };

struct DecodedHeader {
  RecordHeader header;   // the fields decoded; the type is the word's until the type word is
  std::size_t size = 0;  // the bytes of the whole fields decoded
  HeaderPart whole = HeaderPart::kNone;  // the last part decoded whole; absent parts count
};

// The header at the start of bytes, as far as they hold whole fields.
inline DecodedHeader DecodeFrom(std::span<const std::uint8_t> bytes) {
  DecodedHeader decoded;
  if (bytes.size() < kMinHeaderSize) return decoded;
  const std::uint8_t* const p = bytes.data();
  const std::uint16_t word = DecodeFixed16(p);
  const HeaderLayout layout = HeaderLayout::Of(word);
  if (bytes.size() >= layout.size()) {
    decoded.header = DecodeWhole(p, layout);
    decoded.size = layout.size();
    decoded.whole = HeaderPart::kLength;
    return decoded;
  }
  // Each part counts once it is whole, an absent one at once; the length,
  // the last, is not whole here.
  RecordHeader& header = decoded.header;
  header.type = word & header_word::kTypeBits;
  header.string_length = (word & header_word::kStringLengthFlag) != 0;
  decoded.size = kMinHeaderSize;
  decoded.whole = HeaderPart::kWord;
  if (bytes.size() < decoded.size + layout.type_size) return decoded;
  if (layout.type_size != 0) header.type = DecodeFixed16(p + decoded.size);
  decoded.size += layout.type_size;
  decoded.whole = HeaderPart::kType;
  if (bytes.size() < decoded.size + layout.schema_size) return decoded;
  if (layout.schema_size != 0) header.schema = DecodeFixed16(p + decoded.size);
  decoded.size += layout.schema_size;
  decoded.whole = HeaderPart::kSchema;
  return decoded;
}

}  // namespace tslv::wire

#endif  // TSLV_WIRE_HEADER_H_
