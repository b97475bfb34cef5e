#include "tools/inspect/selection.h"

#include <charconv>
#include <string>

namespace tslv::inspect {

std::optional<std::uint64_t> ParseCount(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::size_t>> ParseRecordPath(std::string_view text) {
  constexpr std::string_view kWord = "record ";
  if (text.substr(0, kWord.size()) == kWord) text.remove_prefix(kWord.size());
  std::vector<std::size_t> path;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    std::size_t position = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), position);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || position == 0) {
      return std::nullopt;
    }
    path.push_back(position);
    if (dot == std::string_view::npos) return path;
    text.remove_prefix(dot + 1);
  }
}

std::string RecordPathText(const std::vector<std::size_t>& path) {
  std::string text = "record ";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i != 0) text += '.';
    text += std::to_string(path[i]);
  }
  return text;
}

}  // namespace tslv::inspect
