#include "codecs/record_header.h"

#include "codecs/coding.h"

namespace tslv {
namespace {

constexpr unsigned kLengthWidthShift = 14;
constexpr std::uint16_t kSchemaPresent = 0x2000;
constexpr std::uint16_t kStringLengthFlag = 0x1000;
constexpr std::uint16_t kTypeBits = 0x0FFF;
constexpr std::uint16_t kTwoWordMark = 0x0400;
// The largest type the header word itself holds.
constexpr std::uint16_t kMaxOneWordType = 0x03FF;

constexpr std::uint8_t kLengthSizes[4] = {0, 1, 2, 4};

unsigned LengthWidthCode(std::uint32_t length) {
  return length == 0 ? 0 : length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 3;
}

}  // namespace

RecordHeaderLayout LayoutOfHeaderWord(std::uint16_t word) {
  RecordHeaderLayout layout{};
  layout.type_size = (word & kTypeBits) == kTwoWordMark ? 2 : 0;
  layout.schema_size = (word & kSchemaPresent) != 0 ? 2 : 0;
  layout.length_size = kLengthSizes[word >> kLengthWidthShift];
  return layout;
}

DecodedRecordHeader DecodeRecordHeader(std::span<const std::uint8_t> bytes) {
  DecodedRecordHeader decoded;
  if (bytes.size() < 2) return decoded;
  const std::uint8_t* const p = bytes.data();
  const std::uint16_t word = DecodeFixed16(p);
  const RecordHeaderLayout layout = LayoutOfHeaderWord(word);
  RecordHeader& header = decoded.header;
  header.type = word & kTypeBits;
  header.string_length = (word & kStringLengthFlag) != 0;
  decoded.size = 2;
  decoded.whole = HeaderPart::kWord;

  // Each part counts once it is whole, an absent one at once.
  if (bytes.size() < decoded.size + layout.type_size) return decoded;
  if (layout.type_size != 0) header.type = DecodeFixed16(p + decoded.size);
  decoded.size += layout.type_size;
  decoded.whole = HeaderPart::kType;

  if (bytes.size() < decoded.size + layout.schema_size) return decoded;
  if (layout.schema_size != 0) header.schema = DecodeFixed16(p + decoded.size);
  decoded.size += layout.schema_size;
  decoded.whole = HeaderPart::kSchema;

  if (bytes.size() < decoded.size + layout.length_size) return decoded;
  const std::uint8_t* const length = p + decoded.size;
  header.length = layout.length_size == 4   ? DecodeFixed32(length)
                  : layout.length_size == 2 ? DecodeFixed16(length)
                  : layout.length_size == 1 ? length[0]
                                            : 0u;
  decoded.size += layout.length_size;
  decoded.whole = HeaderPart::kLength;
  return decoded;
}

EncodedRecordHeader EncodeRecordHeader(const RecordHeader& header) {
  return EncodeRecordHeaderAs(header, WriterLayout(header));
}

RecordHeaderLayout WriterLayout(const RecordHeader& header) {
  RecordHeaderLayout layout{};
  layout.type_size = header.type > kMaxOneWordType ? 2 : 0;
  layout.schema_size = header.schema != kDefaultSchema ? 2 : 0;
  layout.length_size = kLengthSizes[LengthWidthCode(header.length)];
  return layout;
}

EncodedRecordHeader EncodeRecordHeaderAs(const RecordHeader& header,
                                         const RecordHeaderLayout& layout) {
  EncodedRecordHeader encoded;
  const bool two_word = layout.type_size == 2;
  const bool has_schema = layout.schema_size == 2;
  const std::size_t length_size = layout.length_size;
  unsigned width_code = 0;
  while (width_code < 3 && kLengthSizes[width_code] != length_size) ++width_code;
  const bool carried =
      (layout.type_size == 0 || two_word) && (layout.schema_size == 0 || has_schema) &&
      kLengthSizes[width_code] == length_size && LengthWidthCode(header.length) <= width_code &&
      (two_word || (header.type <= kTypeBits && header.type != kTwoWordMark)) &&
      (has_schema || header.schema == kDefaultSchema);
  if (!carried) return encoded;

  std::uint16_t word = static_cast<std::uint16_t>(width_code << kLengthWidthShift);
  if (has_schema) word |= kSchemaPresent;
  if (header.string_length) word |= kStringLengthFlag;
  word |= two_word ? kTwoWordMark : header.type;

  std::uint8_t* out = encoded.bytes.data();
  auto add_field = [&](std::size_t size) {
    encoded.field_sizes[encoded.field_count++] = static_cast<std::uint8_t>(size);
    encoded.size += size;
  };
  EncodeFixed16(out, word);
  add_field(2);
  if (two_word) {
    EncodeFixed16(out + encoded.size, header.type);
    add_field(2);
  }
  if (has_schema) {
    EncodeFixed16(out + encoded.size, header.schema);
    add_field(2);
  }
  std::uint8_t* const length = out + encoded.size;
  if (length_size == 4) {
    EncodeFixed32(length, header.length);
  } else if (length_size == 2) {
    EncodeFixed16(length, static_cast<std::uint16_t>(header.length));
  } else if (length_size == 1) {
    length[0] = static_cast<std::uint8_t>(header.length);
  }
  if (length_size != 0) add_field(length_size);
  return encoded;
}

}  // namespace tslv
