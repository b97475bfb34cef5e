// What a record's header says beyond its type, schema and length: which of
// the forms the wire allows it takes. The writer always takes one form for
// given values; other files may take another, and a dump that is encoded
// again must take the same.
#ifndef TSLV_TOOLS_INSPECT_HEADER_FORM_H_
#define TSLV_TOOLS_INSPECT_HEADER_FORM_H_

#include <cstdint>
#include <span>
#include <vector>

namespace tslv::inspect {

struct HeaderForm {
  unsigned length_width = 0;   // bytes of the length field: 0, 1, 2 or 4
  bool schema_field = false;   // a schema field follows
  bool string_length = false;  // strings in the value area are length-prefixed
  bool two_word = false;       // the type follows in a word of its own
  bool operator==(const HeaderForm&) const = default;
};

// The form of the header that begins with these two bytes.
HeaderForm HeaderFormOf(std::uint8_t first, std::uint8_t second);

// The form the writer gives a record of this type, schema and length.
HeaderForm WriterForm(std::uint16_t type, std::uint16_t schema, std::uint32_t length);

// The header's bytes in the given form; empty where that form cannot carry
// these values (a type of more than 12 bits, or one a reader would take for
// the two-word mark, in one word; a length wider than the field).
std::vector<std::uint8_t> ComposeHeader(std::uint16_t type, std::uint16_t schema,
                                        std::uint32_t length, const HeaderForm& form);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_HEADER_FORM_H_
