// The words of a dump's selection as a user types them: byte counts and
// offsets in decimal or 0x hex, and a record's path as the tree shows it.
#ifndef TSLV_TOOLS_INSPECT_SELECTION_H_
#define TSLV_TOOLS_INSPECT_SELECTION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tslv::inspect {

// 0 or more, in decimal (`4096`) or hex (`0x1000`); nothing else, no sign,
// no octal. Nothing when the text is no such number or too large.
std::optional<std::uint64_t> ParseCount(std::string_view text);

// `2.1` or `record 2.1`: 1-based positions from the top level down.
std::optional<std::vector<std::size_t>> ParseRecordPath(std::string_view text);

// The path as the tree names it: `record 2.1`.
std::string RecordPathText(const std::vector<std::size_t>& path);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_SELECTION_H_
