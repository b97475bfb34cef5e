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

// A record among the records beside it: its type and its position, from 0,
// every type counted.
struct PathStep {
  std::uint16_t type = 0;
  std::uint64_t index = 0;
  bool operator==(const PathStep&) const = default;
};

// `3[2]/4[1]` or `record 3[2]/4[1]`: the steps from the top level down.
std::optional<std::vector<PathStep>> ParseRecordPath(std::string_view text);

// The path as the tree names it: `3[2]/4[1]`.
std::string RecordPathText(const std::vector<PathStep>& path);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_SELECTION_H_
