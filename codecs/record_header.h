// The record header on the wire: a header word, a type word in the two-word
// form, a schema field when the schema differs from the default, and a
// length field of 0, 1, 2 or 4 bytes, each most significant byte first.
//
// The header word's bits 15 and 14 give the length field's width (none, 1, 2
// or 4 bytes), bit 13 says a schema field follows, bit 12 is the
// string-length flag, and bits 11 to 0 hold the record type. Types above
// 1023 are written in the two-word form: bits 11 to 0 are exactly 0x400 and
// the whole type follows in a word of its own. A reader takes bits 11 to 0
// as the type unless they are that mark.
#ifndef TSLV_CODECS_RECORD_HEADER_H_
#define TSLV_CODECS_RECORD_HEADER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/coding.h"

namespace tslv {

// A header without a schema field stands for this schema.
inline constexpr std::uint16_t kDefaultSchema = 1360;
// The most bytes a header takes: header word, type word, schema, 4-byte length.
inline constexpr std::size_t kMaxRecordHeaderSize = 10;

struct RecordHeader {
  std::uint16_t type = 0;
  std::uint16_t schema = kDefaultSchema;
  std::uint32_t length = 0;    // of the value area
  bool string_length = false;  // strings in the value area carry a byte count

  bool operator==(const RecordHeader&) const = default;
};

// The bits of the header word.
namespace header_word {
inline constexpr unsigned kLengthWidthShift = 14;
inline constexpr std::uint16_t kSchemaPresent = 0x2000;
inline constexpr std::uint16_t kStringLengthFlag = 0x1000;
inline constexpr std::uint16_t kTypeBits = 0x0FFF;
inline constexpr std::uint16_t kTwoWordMark = 0x0400;
// The largest type the header word itself holds.
inline constexpr std::uint16_t kMaxOneWordType = 0x03FF;
inline constexpr std::uint8_t kLengthSizes[4] = {0, 1, 2, 4};
}  // namespace header_word

// Where the fields after the header word lie, as its bits say. Absent
// fields have size 0.
struct RecordHeaderLayout {
  std::size_t type_size;    // 2 in the two-word form
  std::size_t schema_size;  // 2 when a schema field follows
  std::size_t length_size;  // 0, 1, 2 or 4
  std::size_t size() const { return 2u + type_size + schema_size + length_size; }

  bool operator==(const RecordHeaderLayout&) const = default;
};

// Inline, as the pieces below: the reader and the writer run them for every
// record.
inline RecordHeaderLayout LayoutOfHeaderWord(std::uint16_t word) {
  using namespace header_word;
  return {(word & kTypeBits) == kTwoWordMark ? 2u : 0u, (word & kSchemaPresent) != 0 ? 2u : 0u,
          kLengthSizes[word >> kLengthWidthShift]};
}

// Decodes a header that lies whole at p, laid out as its word says.
inline RecordHeader DecodeWholeRecordHeader(const std::uint8_t* p,
                                            const RecordHeaderLayout& layout) {
  using namespace header_word;
  const std::uint16_t word = DecodeFixed16(p);
  RecordHeader header;
  header.string_length = (word & kStringLengthFlag) != 0;
  p += 2;
  header.type = word & kTypeBits;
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

// The fields in wire order; a decoding of bytes that end early stops after
// the last whole one.
enum class HeaderPart { kNone, kWord, kType, kSchema, kLength };

struct DecodedRecordHeader {
  RecordHeader header;   // the fields decoded; the type is the word's bits until the type word is
  std::size_t size = 0;  // the bytes of the whole fields decoded
  HeaderPart whole = HeaderPart::kNone;  // the last part decoded whole; absent parts count
};

// Decodes the header at the start of bytes, as far as they hold whole fields.
DecodedRecordHeader DecodeRecordHeader(std::span<const std::uint8_t> bytes);

// The header of a record, as the writer puts it: the narrowest length
// field, a schema field only for another schema than the default. Each
// field is kept apart, so that a writer can hand them over one at a time.
struct EncodedRecordHeader {
  std::array<std::uint8_t, kMaxRecordHeaderSize> bytes{};
  std::array<std::uint8_t, 4> field_sizes{};  // word, then the fields present
  std::size_t field_count = 0;
  std::size_t size = 0;
};

EncodedRecordHeader EncodeRecordHeader(const RecordHeader& header);

// The width code of the narrowest length field for a length.
inline unsigned LengthWidthCode(std::uint32_t length) {
  return length == 0 ? 0 : length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 3;
}

// The layout the writer gives a header: two words for a type above 1023, a
// schema field only for another schema than the default, the narrowest
// length field.
inline RecordHeaderLayout WriterLayout(const RecordHeader& header) {
  using namespace header_word;
  return {header.type > kMaxOneWordType ? 2u : 0u, header.schema != kDefaultSchema ? 2u : 0u,
          kLengthSizes[LengthWidthCode(header.length)]};
}

// The size of the header the writer puts on a record.
inline std::size_t EncodedRecordHeaderSize(const RecordHeader& header) {
  return WriterLayout(header).size();
}

// The header's fields up to its length field, in the given form and with a
// length field of the given width code; returns where the length field goes.
inline std::uint8_t* EncodeRecordHeaderFields(std::uint8_t* out, const RecordHeader& header,
                                              bool two_word, bool has_schema, unsigned width_code) {
  using namespace header_word;
  std::uint16_t word = static_cast<std::uint16_t>(width_code << kLengthWidthShift);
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
  return p;
}

// The same as the writer puts them.
inline std::uint8_t* EncodeRecordHeaderStart(std::uint8_t* out, const RecordHeader& header,
                                             unsigned width_code) {
  using namespace header_word;
  return EncodeRecordHeaderFields(out, header, header.type > kMaxOneWordType,
                                  header.schema != kDefaultSchema, width_code);
}

// The header as the writer puts it, written whole at out, which has room
// for it (EncodedRecordHeaderSize bytes, at most kMaxRecordHeaderSize);
// returns its size.
inline std::size_t EncodeRecordHeaderTo(std::uint8_t* out, const RecordHeader& header) {
  const unsigned width_code = LengthWidthCode(header.length);
  std::uint8_t* p = EncodeRecordHeaderStart(out, header, width_code);
  switch (width_code) {
    case 3:
      EncodeFixed32(p, header.length);
      p += 4;
      break;
    case 2:
      EncodeFixed16(p, static_cast<std::uint16_t>(header.length));
      p += 2;
      break;
    case 1:
      *p++ = static_cast<std::uint8_t>(header.length);
      break;
    default:
      break;
  }
  return static_cast<std::size_t>(p - out);
}

// The header in a layout of the caller's choosing, such as data the writer
// did not make has; size 0 where the layout cannot carry it: a type above
// 4095 or the two-word mark in one word, another schema than the default
// without a schema field, a length wider than its field, or sizes that are
// no field's.
EncodedRecordHeader EncodeRecordHeaderAs(const RecordHeader& header,
                                         const RecordHeaderLayout& layout);

}  // namespace tslv

#endif  // TSLV_CODECS_RECORD_HEADER_H_
