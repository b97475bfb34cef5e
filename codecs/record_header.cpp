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
  header.type = word & header_word::kTypeBits;
  header.string_length = (word & header_word::kStringLengthFlag) != 0;
  decoded.size = 2;
  decoded.whole = HeaderPart::kWord;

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

EncodedRecordHeader EncodeRecordHeader(const RecordHeader& header) {
  EncodedRecordHeader encoded;
  encoded.size = EncodeRecordHeaderTo(encoded.bytes.data(), header);
  const RecordHeaderLayout layout = LayoutOfHeaderWord(DecodeFixed16(encoded.bytes.data()));
  for (std::size_t field :
       {std::size_t{2}, layout.type_size, layout.schema_size, layout.length_size}) {
    if (field != 0) encoded.field_sizes[encoded.field_count++] = static_cast<std::uint8_t>(field);
  }
  return encoded;
}

}  // namespace tslv
