// The words of a dump's selection: counts in decimal or 0x hex, and record
// paths as the tree names them; everything else refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/inspect/selection.h"

namespace tslv::inspect {
namespace {

// The whole text must be the number: a sign, a space or a trailing letter refuses it.
// 18446744073709551615 is the largest 64-bit value, and one more is refused rather than wrapped to
// 0.
TEST(SelectionWords, CountsInDecimalOrHex) {
  const struct {
    const char* text;
    // Empty means refused, which keeps a bad word apart from a valid 0.
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"148", 148},
      {"0x21", 0x21},
      {"0X1f", 0x1F},
      {"010", 10},  // no octal
      {"18446744073709551615", UINT64_MAX},
      {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"0x", std::nullopt},
      {"0x-1", std::nullopt},
      {"1x", std::nullopt},
      {"12 ", std::nullopt},
      {" 12", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCount(c.text), c.value) << c.text;
}

// A step is a record type and an index in brackets, with slashes between steps and an optional
// leading `record `. The type must fit 16 bits, so 65536 is refused, while the index may take all
// 64. Types are decimal only: `0x2[1]` is refused although ParseCount takes hex.
TEST(SelectionWords, RecordPathsAsTheTreeNamesThem) {
  using Path = std::vector<PathStep>;
  const struct {
    const char* text;
    std::optional<Path> path;
  } cases[] = {
      {"2[1]", Path{{2, 1}}},
      {"2[1]/1440[0]", Path{{2, 1}, {1440, 0}}},
      {"3[2]/3[1]/4[0]", Path{{3, 2}, {3, 1}, {4, 0}}},
      {"record 3[2]/3[1]", Path{{3, 2}, {3, 1}}},
      {"0[0]", Path{{0, 0}}},
      {"65535[18446744073709551615]", Path{{65535, UINT64_MAX}}},
      {"65536[0]", std::nullopt},
      {"2[18446744073709551616]", std::nullopt},
      {"2.1", std::nullopt},
      {"2", std::nullopt},
      {"[1]", std::nullopt},
      {"2[]", std::nullopt},
      {"2[1", std::nullopt},
      {"2[1]]", std::nullopt},
      {"2[1][2]", std::nullopt},
      {"?[1]", std::nullopt},
      {"2[-1]", std::nullopt},
      {"0x2[1]", std::nullopt},
      {"2[1]/", std::nullopt},
      {"/2[1]", std::nullopt},
      {"2[1]//3[0]", std::nullopt},
      {"2[1] /3[0]", std::nullopt},
      {"", std::nullopt},
      {"record", std::nullopt},
      {"record ", std::nullopt},
  };
  // Comparing optionals checks both whether the text is accepted and which steps it gives.
  for (const auto& c : cases) EXPECT_EQ(ParseRecordPath(c.text), c.path) << c.text;
  // The way back from steps to text leaves out the word `record`; the parser reads the result as
  // the same path.
  EXPECT_EQ(RecordPathText({{3, 2}, {3, 1}, {4, 0}}), "3[2]/3[1]/4[0]");
}

}  // namespace
}  // namespace tslv::inspect
