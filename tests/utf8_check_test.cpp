#include "codecs/utf8_extent.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/utf.h"

namespace tslv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the careful conversion says: the whole text converts.
bool ConvertsWhole(const Bytes& bytes) {
  char16_t units[512];
  const std::uint8_t* source = bytes.data();
  char16_t* target = units;
  return ConvertUtf8ToUtf16(&source, bytes.data() + bytes.size(), &target,
                            units + std::size(units)) == ConversionResult::kOk;
}

// The measure may only call text well formed that the careful conversion
// takes whole, and, where the processor allows it (always for ASCII), must
// call all such text so.
void ExpectAgreement(const Bytes& bytes) {
  // The text ends at its first 00 byte.
  const Bytes text(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
  const bool whole = ConvertsWhole(text);
  const bool ascii = std::all_of(text.begin(), text.end(), [](std::uint8_t b) { return b < 0x80; });
  const bool known = MeasureUtf8(bytes.data(), bytes.data() + bytes.size()).well_formed;
  if (CanCheckUtf8Fast() || ascii) {
    ASSERT_EQ(known, whole) << testing::PrintToString(bytes);
  } else {
    ASSERT_FALSE(known) << testing::PrintToString(bytes);
  }
}

// Every sequence of one or two bytes, and every three-byte one that starts
// above ASCII, at each place where steps meet, and at the very end.
TEST(Utf8CheckTest, AgreesWithTheCarefulConversionOnEveryShortSequence) {
  // Across the middle of a 32-byte step (the seam of its two halves) and its end.
  for (std::size_t before : {0, 13, 14, 15, 29, 30, 31}) {
    Bytes bytes(before, 0x41);
    for (unsigned a = 0; a < 0x100; ++a) {
      bytes.resize(before);
      bytes.push_back(static_cast<std::uint8_t>(a));
      ExpectAgreement(bytes);
      for (unsigned b = 0; b < 0x100; ++b) {
        bytes.resize(before + 1);
        bytes.push_back(static_cast<std::uint8_t>(b));
        ExpectAgreement(bytes);
        if (a < 0x80 || (before != 14 && before != 30)) continue;  // three bytes: across each
        for (unsigned c = 0; c < 0x100; ++c) {
          bytes.resize(before + 2);
          bytes.push_back(static_cast<std::uint8_t>(c));
          ExpectAgreement(bytes);
        }
      }
    }
  }
}

// Four-byte sequences over the bytes where the rules change, at every
// offset, followed by ASCII so that the step after the sequence is plain.
TEST(Utf8CheckTest, AgreesOnFourByteSequencesAtEveryOffset) {
  constexpr std::uint8_t kEdges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                     0xBF, 0xC0, 0xC2, 0xE0, 0xED, 0xF0, 0xFF};
  for (std::size_t before = 0; before < 36; ++before) {
    for (unsigned lead = 0xE0; lead < 0x100; ++lead) {
      for (std::uint8_t b1 : kEdges) {
        for (std::uint8_t b2 : kEdges) {
          for (std::uint8_t b3 : kEdges) {
            Bytes bytes(before, 0x61);
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(lead), b1, b2, b3});
            ExpectAgreement(bytes);
            bytes.insert(bytes.end(), 20, 0x62);
            ExpectAgreement(bytes);
          }
        }
      }
    }
  }
}

// Longer random texts of whole characters, some with one byte changed.
TEST(Utf8CheckTest, AgreesOnRandomText) {
  std::mt19937 random(7);
  const Bytes characters[] = {{0x41},
                              {0xC3, 0xA9},
                              {0xE2, 0x82, 0xAC},
                              {0xED, 0xA0, 0x80},
                              {0xF0, 0x9F, 0x98, 0x80},
                              {0xF4, 0x8F, 0xBF, 0xBF}};
  for (int trial = 0; trial < 20000; ++trial) {
    Bytes bytes;
    const std::size_t count = random() % 60;
    for (std::size_t i = 0; i < count; ++i) {
      const Bytes& c = characters[random() % std::size(characters)];
      bytes.insert(bytes.end(), c.begin(), c.end());
    }
    if (!bytes.empty() && trial % 2 == 1) {
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    }
    ExpectAgreement(bytes);
  }
}

TEST(Utf8CheckTest, DecodingWellFormedTextMatchesTheCarefulConversion) {
  const Bytes text = {0x41, 0xD0, 0x96, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80, 0xED, 0xA0,
                      0x80, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C,
                      0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0xC3, 0xA9};
  std::u16string expected = u"A\u0416\u4E2D\U0001F600_BCDEFGHIJKLMNOPQRST\u00E9";
  expected[5] = 0xD800;  // a lone surrogate passes as its unit
  std::u16string units(expected.size(), u'\0');
  EXPECT_EQ(DecodeWellFormedUtf8(text.data(), text.size(), units.data(), units.size()),
            expected.size());
  EXPECT_EQ(units, expected);
  // Never more than the room given, whatever the text.
  std::u16string room(3, u'\0');
  EXPECT_LE(DecodeWellFormedUtf8(text.data(), text.size(), room.data(), room.size()), 3u);
  const Bytes stray(40, 0xBF);
  std::u16string few(2, u'\0');
  EXPECT_LE(DecodeWellFormedUtf8(stray.data(), stray.size(), few.data(), few.size()), 2u);
}

}  // namespace
}  // namespace tslv
