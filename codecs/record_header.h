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

// Where the fields after the header word lie, as its bits say. Absent
// fields have size 0.
struct RecordHeaderLayout {
  std::uint8_t type_size;    // 2 in the two-word form
  std::uint8_t schema_size;  // 2 when a schema field follows
  std::uint8_t length_size;  // 0, 1, 2 or 4
  std::size_t size() const { return 2u + type_size + schema_size + length_size; }

  bool operator==(const RecordHeaderLayout&) const = default;
};

RecordHeaderLayout LayoutOfHeaderWord(std::uint16_t word);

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

// The layout the writer gives a header: two words for a type above 1023, a
// schema field only for another schema than the default, the narrowest
// length field.
RecordHeaderLayout WriterLayout(const RecordHeader& header);

// The header in a layout of the caller's choosing, such as data the writer
// did not make has; size 0 where the layout cannot carry it: a type above
// 4095 or the two-word mark in one word, another schema than the default
// without a schema field, a length wider than its field, or sizes that are
// no field's.
EncodedRecordHeader EncodeRecordHeaderAs(const RecordHeader& header,
                                         const RecordHeaderLayout& layout);

}  // namespace tslv

#endif  // TSLV_CODECS_RECORD_HEADER_H_
