/*
 * Turns a selection's words into numbers and paths, and a path back into text. Both parsers share
 * one strict digit reader. A stray character or a number too large for its type therefore refuses
 * the whole text.
 */
#include "tools/inspect/selection.h"

#include <charconv>
#include <string>

#include <tslv/wire/place.h>

namespace tslv::inspect {
namespace {

// Digits to the end of `text` and nothing else; no sign, no leading space.
template <typename Number>
bool Digits(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<std::uint64_t> ParseCount(std::string_view text) {
  int base = 10;
  // `0x10` loses its prefix, which from_chars would not skip, and gives 16; `0x` alone stays
  // decimal and fails at the `x`.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  if (!Digits(text, value, base)) return std::nullopt;
  return value;
}

std::optional<std::vector<PathStep>> ParseRecordPath(std::string_view text) {
  constexpr std::string_view kWord = "record ";
  if (text.substr(0, kWord.size()) == kWord) text.remove_prefix(kWord.size());
  std::vector<PathStep> path;
  while (true) {
    const std::size_t separator = text.find(wire::kPathSeparator);
    const std::string_view step = text.substr(0, separator);
    const std::size_t open = step.find('[');
    PathStep parsed;
    // For `3[2]`, `open` is 1 and the index is 4 - 1 - 2 = 1 character long. An empty step fails,
    // so a trailing separator is refused and a returned path is never empty.
    if (open == std::string_view::npos || !step.ends_with(']') ||
        !Digits(step.substr(0, open), parsed.type) ||
        !Digits(step.substr(open + 1, step.size() - open - 2), parsed.index)) {
      return std::nullopt;
    }
    path.push_back(parsed);
    if (separator == std::string_view::npos) return path;
    text.remove_prefix(separator + 1);
  }
}

std::string RecordPathText(const std::vector<PathStep>& path) {
  std::string text;
  for (const PathStep& step : path) wire::AppendPathStep(text, true, step.type, step.index);
  return text;
}

}  // namespace tslv::inspect
