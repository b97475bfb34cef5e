#include "codecs/utf8_extent.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/utf8_measure.h"

namespace tslv {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ExtentCase {
  Bytes bytes;
  std::size_t length;
  bool terminated;
  bool ascii;
  std::size_t units;
};

Utf8Extent Measure(const Bytes& bytes) {
  return MeasureUtf8(bytes.data(), bytes.data() + bytes.size());
}

// The pass that processors without the form check take, whatever this one has.
Utf8Extent MeasurePlainly(const Bytes& bytes) {
  NoFormCheck no_check;
  return MeasureWith<PlainLanes>(bytes.data(), bytes.data() + bytes.size(), no_check);
}

TEST(Utf8ExtentTest, Cases) {
  const ExtentCase cases[] = {
      {{}, 0, false, true, 0},
      {{0x00}, 0, true, true, 0},
      {{0x48, 0x69, 0x00, 0x05}, 2, true, true, 2},
      {{0x48, 0x69}, 2, false, true, 2},
      {{0xC3, 0xA9, 0x00}, 2, true, false, 1},
      {{0xE2, 0x82, 0xAC}, 3, false, false, 1},
      {{0xF0, 0x9F, 0x98, 0x80, 0x00}, 4, true, false, 2},
      // Ill-formed bytes are counted as the rule says, not repaired.
      {{0x80, 0xBF, 0xC0, 0xFF}, 4, false, false, 3},
  };
  for (const ExtentCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Utf8Extent got = Measure(c.bytes);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.terminated, c.terminated);
    EXPECT_EQ(got.ascii, c.ascii);
    EXPECT_EQ(got.utf16_units, c.units);
  }
}

// Texts long enough for the 16-byte steps, with the 00 byte and the other
// bytes at every offset: the result is a byte-by-byte count's.
TEST(Utf8ExtentTest, AgreesWithAByteByByteCount) {
  std::mt19937 random(41);
  constexpr std::uint8_t kBytes[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC3,
                                     0xDF, 0xE0, 0xEF, 0xF0, 0xF4, 0xF7, 0xFF};
  for (int trial = 0; trial < 20000; ++trial) {
    Bytes bytes(random() % 160);  // several steps of either width
    const unsigned sparseness = 1 + trial % 40;
    for (auto& b : bytes) {
      b = random() % sparseness == 0 ? kBytes[random() % std::size(kBytes)]
                                     : static_cast<std::uint8_t>(0x20 + random() % 0x5F);
    }
    Utf8Extent expected;
    std::size_t i = 0;
    for (; i < bytes.size() && bytes[i] != 0; ++i) {
      expected.ascii &= bytes[i] < 0x80;
      expected.utf16_units += (bytes[i] < 0x80 || bytes[i] >= 0xC0) + (bytes[i] >= 0xF0);
    }
    expected.length = i;
    expected.terminated = i < bytes.size();
    for (const Utf8Extent& got : {Measure(bytes), MeasurePlainly(bytes)}) {
      ASSERT_EQ(got.length, expected.length) << testing::PrintToString(bytes);
      ASSERT_EQ(got.terminated, expected.terminated) << testing::PrintToString(bytes);
      ASSERT_EQ(got.ascii, expected.ascii) << testing::PrintToString(bytes);
      ASSERT_EQ(got.utf16_units, expected.utf16_units) << testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace tslv
