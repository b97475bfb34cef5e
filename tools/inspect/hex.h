// Bytes as hexadecimal text, "40 05 01", and back.
#ifndef TSLV_TOOLS_INSPECT_HEX_H_
#define TSLV_TOOLS_INSPECT_HEX_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tslv::inspect {

// Appends the bytes as upper-case pairs; a space goes between pairs, and
// before the first one when `text` does not end the run already begun.
void AppendHex(std::span<const std::uint8_t> bytes, std::string& text, bool continues = false);
std::string Hex(std::span<const std::uint8_t> bytes);

// Pairs of hexadecimal digits, any white space between them; null for
// other characters or an odd digit out.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_HEX_H_
