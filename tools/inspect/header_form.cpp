/*
 * Splits a header's first two bytes into the choices of form they encode, works out the choices
 * the writer makes, and builds header bytes from a form and its values. The first word holds the
 * length width in its top two bits, then a schema flag, a string-length flag and twelve bits of
 * type.
 */
#include "tools/inspect/header_form.h"

namespace tslv::inspect {
namespace {

constexpr std::uint16_t kDefaultSchema = 1360;
constexpr std::uint16_t kTypeBits = 0x0FFF;
constexpr std::uint16_t kTwoWordMark = 0x0400;

void PutBigEndian(std::uint32_t value, unsigned width, std::vector<std::uint8_t>& bytes) {
  for (unsigned i = width; i-- > 0;) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

HeaderForm HeaderFormOf(std::uint8_t first, std::uint8_t second) {
  static constexpr unsigned kWidths[] = {0, 1, 2, 4};
  const auto word = static_cast<std::uint16_t>(first << 8 | second);
  HeaderForm form;
  form.length_width = kWidths[word >> 14];
  form.schema_field = (word & 0x2000) != 0;
  form.string_length = (word & 0x1000) != 0;
  form.two_word = (word & kTypeBits) == kTwoWordMark;
  return form;
}

HeaderForm WriterForm(std::uint16_t type, std::uint16_t schema, std::uint32_t length) {
  HeaderForm form;
  form.length_width = length == 0 ? 0 : length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 4;
  form.schema_field = schema != kDefaultSchema;
  // Types from 1024 up get a word of their own here, while ComposeHeader also accepts 1025 to 4095
  // in one word, so the type alone does not settle the form.
  form.two_word = type > 1023;
  return form;
}

std::vector<std::uint8_t> ComposeHeader(std::uint16_t type, std::uint16_t schema,
                                        std::uint32_t length, const HeaderForm& form) {
  const unsigned width = form.length_width;
  const bool fits = width == 4 || (width == 2 && length <= 0xFFFF) ||
                    (width == 1 && length <= 0xFF) || (width == 0 && length == 0);
  if (!fits || (width != 0 && width != 1 && width != 2 && width != 4)) return {};
  if (!form.two_word && (type > kTypeBits || type == kTwoWordMark)) return {};
  const unsigned width_bits = width == 0 ? 0 : width == 1 ? 1 : width == 2 ? 2 : 3;
  std::uint16_t word = static_cast<std::uint16_t>(width_bits << 14);
  if (form.schema_field) word |= 0x2000;
  if (form.string_length) word |= 0x1000;
  word |= form.two_word ? kTwoWordMark : type;
  std::vector<std::uint8_t> bytes;
  // For type 5, schema 1360 and length 1 the writer's form gives the word 0x4005, then one length
  // byte: 40 05 01.
  PutBigEndian(word, 2, bytes);
  if (form.two_word) PutBigEndian(type, 2, bytes);
  if (form.schema_field) PutBigEndian(schema, 2, bytes);
  PutBigEndian(length, width, bytes);
  return bytes;
}

}  // namespace tslv::inspect
