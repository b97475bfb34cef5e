// How a place in the data is named wherever it is shown, in the layer's
// errors and in the tool's: an offset in decimal with its hex beside, and a
// record as the path of its steps from the outermost one, each its type and
// its 0-based position among the records beside it.
#ifndef TSLV_WIRE_PLACE_H_
#define TSLV_WIRE_PLACE_H_

#include <cstdint>
#include <string>

namespace tslv::wire {

// "230 (0xE6)".
inline std::string OffsetText(std::uint64_t offset) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char hex[16];
  char* at = hex + sizeof hex;
  std::uint64_t rest = offset;
  do {
    *--at = kDigits[rest & 0xF];
    rest >>= 4;
  } while (rest != 0);
  return std::to_string(offset) + " (0x" + std::string(at, hex + sizeof hex) + ")";
}

// The separator between the steps of a path.
inline constexpr char kPathSeparator = '/';

// One step: "244[0]", or "?[0]" for a record whose type did not arrive.
inline void AppendPathStep(std::string& path, bool have_type, std::uint16_t type,
                           std::uint64_t index) {
  if (!path.empty()) path += kPathSeparator;
  path += have_type ? std::to_string(type) : std::string("?");
  path += '[';
  path += std::to_string(index);
  path += ']';
}

}  // namespace tslv::wire

#endif  // TSLV_WIRE_PLACE_H_
