// The facts of the TSLV format, each stated once: the bits of the header
// word, the default schema, the sizes and limits of a header, the compact
// number forms and the rules of the two string forms. Standard library
// only, so that every layer may stand on it.
#ifndef TSLV_WIRE_FORMAT_H_
#define TSLV_WIRE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace tslv::wire {

// A header without a schema field stands for this schema.
inline constexpr std::uint16_t kDefaultSchema = 1360;

// The header word, most significant bit first: the length field's width
// (bits 15 and 14: none, 1, 2 or 4 bytes), a schema field follows (bit 13),
// the record's strings carry a byte count (bit 12), and the record type
// (bits 11 to 0). Types above kMaxOneWordType are written in the two-word
// form: bits 11 to 0 hold exactly kTwoWordMark and the whole type follows in
// a word of its own.
namespace header_word {
inline constexpr unsigned kLengthWidthShift = 14;
inline constexpr std::uint16_t kSchemaPresent = 0x2000;
inline constexpr std::uint16_t kStringLengthFlag = 0x1000;
inline constexpr std::uint16_t kTypeBits = 0x0FFF;
inline constexpr std::uint16_t kTwoWordMark = 0x0400;
inline constexpr std::uint16_t kMaxOneWordType = 0x03FF;
// The length field's size for each width code.
inline constexpr std::uint8_t kLengthSizes[4] = {0, 1, 2, 4};
}  // namespace header_word

// The fewest and the most bytes a header takes: the header word alone; the
// header word, the type word, a schema field and a 4-byte length.
inline constexpr std::size_t kMinHeaderSize = 2;
inline constexpr std::size_t kMaxHeaderSize = 10;

// The compact forms carry non-negative numbers in a short or a long length,
// which bit 7 of the first byte tells apart: the 8/16 form 0 to kMaxCompact16
// in 1 or 2 bytes, the 16/32 form 0 to kMaxCompact32 in 2 or 4. Negative
// numbers have no compact form and travel as 0.
inline constexpr std::uint8_t kLongFormBit = 0x80;
inline constexpr std::uint16_t kMaxShortCompact16 = 0x7F;
inline constexpr std::uint16_t kMaxCompact16 = 0x7FFF;
inline constexpr std::uint32_t kMaxShortCompact32 = 0x7FFF;
inline constexpr std::uint32_t kMaxCompact32 = 0x7FFFFFFF;

// Strings are UTF-8 in one of two forms, as the string-length flag of the
// last header read selects: ended by a 00 byte, or after a 4-byte count of
// their bytes. A lone 00 byte, and a count of 0, hold no text at all; a
// count of 1 stands for the empty text, its one byte never looked at.
namespace string_form {
inline constexpr std::uint8_t kTerminator = 0x00;
inline constexpr std::size_t kCountSize = 4;
inline constexpr std::uint32_t kNoTextCount = 0;
inline constexpr std::uint32_t kEmptyTextCount = 1;
}  // namespace string_form

}  // namespace tslv::wire

#endif  // TSLV_WIRE_FORMAT_H_
