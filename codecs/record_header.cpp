/*
 * Turns record headers into bytes and back, coping with input that ends early and with layouts
 * other than the writer's own. Decoding derives a layout from the first word, then either reads
 * the whole header at once or gathers the fields that have fully arrived. Encoding checks that a
 * layout can carry the header before it writes a byte.
 */
#include "codecs/record_header.h"

#include "codecs/coding.h"

namespace tslv {

DecodedRecordHeader DecodeRecordHeader(std::span<const std::uint8_t> bytes) {
  DecodedRecordHeader decoded;
  if (bytes.size() < 2) return decoded;
  const std::uint8_t* const p = bytes.data();
  const RecordHeaderLayout layout = LayoutOfHeaderWord(DecodeFixed16(p));
  if (bytes.size() >= layout.size()) {
    decoded.header = DecodeWholeRecordHeader(p, layout);
    decoded.size = layout.size();
    decoded.whole = HeaderPart::kLength;
    return decoded;
  }
  // Each part counts once it is whole, an absent one at once.
  const std::uint16_t word = DecodeFixed16(p);
  RecordHeader& header = decoded.header;
  // In the two-word form this is still the mark 0x400, until the type word replaces it below.
  header.type = word & header_word::kTypeBits;
  header.string_length = (word & header_word::kStringLengthFlag) != 0;
  decoded.size = 2;
  decoded.whole = HeaderPart::kWord;

  // An absent field has size 0, so its test passes and its part counts. For the word 0x6400 (type
  // word, schema, 1-byte length) and 5 bytes in hand, decoding stops with size 4 and kType, the
  // schema still the default.
  if (bytes.size() < decoded.size + layout.type_size) return decoded;
  if (layout.type_size != 0) header.type = DecodeFixed16(p + decoded.size);
  decoded.size += layout.type_size;
  decoded.whole = HeaderPart::kType;

  if (bytes.size() < decoded.size + layout.schema_size) return decoded;
  if (layout.schema_size != 0) header.schema = DecodeFixed16(p + decoded.size);
  decoded.size += layout.schema_size;
  decoded.whole = HeaderPart::kSchema;
  // The length field, the last, is not whole: bytes.size() < layout.size().
  return decoded;
}

// WriterLayout picks sizes that pass the check in EncodeRecordHeaderAs, so the result here never
// has size 0.
EncodedRecordHeader EncodeRecordHeader(const RecordHeader& header) {
  return EncodeRecordHeaderAs(header, WriterLayout(header));
}

EncodedRecordHeader EncodeRecordHeaderAs(const RecordHeader& header,
                                         const RecordHeaderLayout& layout) {
  EncodedRecordHeader encoded;
  const bool two_word = layout.type_size == 2;
  const bool has_schema = layout.schema_size == 2;
  const std::size_t length_size = layout.length_size;
  // The search ends at code 3 at the latest, keeping the index inside the table. An unknown size
  // such as 3 ends there too, and the comparison below refuses it.
  unsigned width_code = 0;
  while (width_code < 3 && header_word::kLengthSizes[width_code] != length_size) ++width_code;
  const bool carried =
      (layout.type_size == 0 || two_word) && (layout.schema_size == 0 || has_schema) &&
      header_word::kLengthSizes[width_code] == length_size &&
      LengthWidthCode(header.length) <= width_code &&
      (two_word ||
       (header.type <= header_word::kTypeBits && header.type != header_word::kTwoWordMark)) &&
      (has_schema || header.schema == kDefaultSchema);
  if (!carried) return encoded;

  std::uint8_t* const out = encoded.bytes.data();
  std::uint8_t* const length =
      EncodeRecordHeaderFields(out, header, two_word, has_schema, width_code);
  if (length_size == 4) {
    EncodeFixed32(length, header.length);
  } else if (length_size == 2) {
    EncodeFixed16(length, static_cast<std::uint16_t>(header.length));
  } else if (length_size == 1) {
    length[0] = static_cast<std::uint8_t>(header.length);
  }
  encoded.size = static_cast<std::size_t>(length - out) + length_size;
  // Type 5, the default schema and length 300 give the bytes 80 05 01 2C, with field sizes 2 and
  // 2.
  for (const std::size_t field :
       {std::size_t{2}, layout.type_size, layout.schema_size, length_size}) {
    if (field != 0) encoded.field_sizes[encoded.field_count++] = static_cast<std::uint8_t>(field);
  }
  return encoded;
}

}  // namespace tslv
