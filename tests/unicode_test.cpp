/*
 * Compares the UTF-16 and UTF-8 converters and the sequence check with a slow model of the rules
 * written out here. OracleWellFormed and AnnouncedLength decide where decoding stops, while Encode
 * and DecodeOracle work out the expected bytes and values. ToUtf8 and ToUtf16 run a converter on a
 * whole source and hand back its result, the input it consumed and the output it wrote. Fixed
 * tables, exhaustive loops and seeded random text then feed the same comparison.
 */
#include "codecs/utf.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tslv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Units = std::vector<char16_t>;

// Well-formed byte sequences as the Unicode standard tables them (Table
// 3-7), with one difference of ours: ED A0..BF 80..BF, the surrogate
// values, are accepted too.
struct ByteRange {
  // Both ends are inclusive.
  std::uint8_t low, high;
};
// Only the first length entries of bytes mean anything; the rest are zero and OracleWellFormed
// never looks at them.
struct SequenceRow {
  std::size_t length;
  ByteRange bytes[4];
};
// The narrowed second bytes are what shut out overlong and too large values. E0 9F BF would carry
// 0x7FF, which two bytes can hold, so E0 needs at least A0 after it; F4 8F BF BF is 0x10FFFF, so
// F4 allows no more than 8F. C0, C1 and F5..FF start no row at all.
constexpr SequenceRow kWellFormed[] = {
    {1, {{0x00, 0x7F}}},
    {2, {{0xC2, 0xDF}, {0x80, 0xBF}}},
    {3, {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0xA0, 0xBF}, {0x80, 0xBF}}},  // surrogates: ours
    {3, {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// The length has to be exactly that of a row, so 0, 5 and 6 are refused without a byte being read.
// Otherwise length bytes must be readable. For F4 90 80 80 only the F4 row fits the lead byte, and
// 90 lies above its limit of 8F, so the answer is false.
bool OracleWellFormed(const std::uint8_t* bytes, std::size_t length) {
  for (const SequenceRow& row : kWellFormed) {
    if (row.length != length) continue;
    bool match = true;
    for (std::size_t i = 0; i < length && match; ++i) {
      match = bytes[i] >= row.bytes[i].low && bytes[i] <= row.bytes[i].high;
    }
    if (match) return true;
  }
  return false;
}

// The length a lead byte announces: 80..BF announce a single byte (which is
// then refused), F8..FF the old 5- and 6-byte forms.
std::size_t AnnouncedLength(std::uint8_t lead) {
  // Thresholds are tested in rising order, so each one only has to name its upper end. C0 and C1
  // announce two bytes here although no row accepts them: the length and the legality are separate
  // questions, and the callers ask about the length first.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  return 6;
}

// UTF-8 of one value up to 0x10FFFF, written from the bit layout.
Bytes Encode(std::uint32_t value) {
  // Each branch puts the top bits in the lead byte and six bits in each byte after it. 0x20AC
  // gives E0|2, 80|02 and 80|2C, that is E2 82 AC. Surrogate values are not singled out: 0xD800
  // takes the three-byte branch and becomes ED A0 80, as the table allows.
  if (value < 0x80) return {static_cast<std::uint8_t>(value)};
  if (value < 0x800) {
    return {static_cast<std::uint8_t>(0xC0 | (value >> 6)),
            static_cast<std::uint8_t>(0x80 | (value & 0x3F))};
  }
  if (value < 0x10000) {
    return {static_cast<std::uint8_t>(0xE0 | (value >> 12)),
            static_cast<std::uint8_t>(0x80 | ((value >> 6) & 0x3F)),
            static_cast<std::uint8_t>(0x80 | (value & 0x3F))};
  }
  return {static_cast<std::uint8_t>(0xF0 | (value >> 18)),
          static_cast<std::uint8_t>(0x80 | ((value >> 12) & 0x3F)),
          static_cast<std::uint8_t>(0x80 | ((value >> 6) & 0x3F)),
          static_cast<std::uint8_t>(0x80 | (value & 0x3F))};
}

// What one conversion did. consumed counts source elements, so 16-bit units for ToUtf8 and bytes
// for ToUtf16; only the vector of the target's type is filled, the other stays empty.
struct Outcome {
  ConversionResult result;
  std::size_t consumed;
  std::vector<std::uint8_t> written_bytes;
  Units written_units;
};

// Fill values for the targets, by which the helpers recognise elements that no conversion has
// written.
constexpr std::uint8_t kUntouchedByte = 0xCC;
constexpr char16_t kUntouchedUnit = 0xCCCC;

// Runs a conversion into a target of the given room; the target is larger
// than that room so that a write past its end would show.
Outcome ToUtf8(const Units& source, std::size_t room) {
  // The converter is told of room bytes only; the eight behind them belong to the vector, so a
  // small overrun lands in memory the check below can inspect.
  Bytes target(room + 8, kUntouchedByte);
  // The converter moves both pointers forward, so their distance from the start gives the amounts
  // consumed and written.
  const char16_t* in = source.data();
  std::uint8_t* out = target.data();
  const ConversionResult result =
      ConvertUtf16ToUtf8(&in, source.data() + source.size(), &out, target.data() + room);
  const auto written = static_cast<std::size_t>(out - target.data());
  // Starts at the reported end, not at room, so it also catches a character begun inside the room
  // and then given up without out being moved. An EXPECT lets the outcome still reach the caller.
  for (std::size_t i = written; i < target.size(); ++i) EXPECT_EQ(target[i], kUntouchedByte);
  return {result,
          static_cast<std::size_t>(in - source.data()),
          Bytes(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(written)),
          {}};
}

// The counterpart of ToUtf8. Here room counts 16-bit units, so a character above 0xFFFF needs two
// of them.
Outcome ToUtf16(const Bytes& source, std::size_t room) {
  Units target(room + 8, kUntouchedUnit);
  const std::uint8_t* in = source.data();
  char16_t* out = target.data();
  const ConversionResult result =
      ConvertUtf8ToUtf16(&in, source.data() + source.size(), &out, target.data() + room);
  const auto written = static_cast<std::size_t>(out - target.data());
  for (std::size_t i = written; i < target.size(); ++i) EXPECT_EQ(target[i], kUntouchedUnit);
  return {result,
          static_cast<std::size_t>(in - source.data()),
          {},
          Units(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(written))};
}

// room is in bytes and consumed in 16-bit units.
struct ToUtf8Case {
  Units source;
  std::size_t room;
  Bytes expected;
  ConversionResult result;
  std::size_t consumed;
};

TEST(Utf16ToUtf8Test, Cases) {
  constexpr auto kOk = ConversionResult::kOk;
  constexpr auto kFull = ConversionResult::kTargetExhausted;
  // In D800 D800 DC00 the first unit is followed by another high surrogate, so it stands alone as
  // three bytes, and the next two units join into four; together they fill the room of 7 exactly.
  // In the cases without room, consumed stops before the character that did not fit: 00E9 0041
  // with room 2 writes C3 A9 and reports 1.
  const ToUtf8Case cases[] = {
      {{0x0041}, 3, {0x41}, kOk, 1},
      {{0x00E9}, 3, {0xC3, 0xA9}, kOk, 1},
      {{0x20AC}, 3, {0xE2, 0x82, 0xAC}, kOk, 1},
      {{0xD83D, 0xDE00}, 6, {0xF0, 0x9F, 0x98, 0x80}, kOk, 2},
      {{0x0000}, 3, {0x00}, kOk, 1},
      {{0x0041, 0x0000, 0x0042}, 9, {0x41, 0x00, 0x42}, kOk, 3},
      {{}, 0, {}, kOk, 0},
      // Lone surrogates travel as their three bytes.
      {{0xD800, 0x0041}, 6, {0xED, 0xA0, 0x80, 0x41}, kOk, 2},
      {{0xDC00}, 3, {0xED, 0xB0, 0x80}, kOk, 1},
      {{0xD800}, 3, {0xED, 0xA0, 0x80}, kOk, 1},
      {{0xDBFF}, 3, {0xED, 0xAF, 0xBF}, kOk, 1},
      {{0xDFFF}, 3, {0xED, 0xBF, 0xBF}, kOk, 1},
      {{0xDC00, 0xD800}, 6, {0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80}, kOk, 2},
      {{0xD800, 0xD800, 0xDC00}, 7, {0xED, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}, kOk, 3},
      // No room: nothing of the character is written.
      {{0x00E9, 0x0041}, 2, {0xC3, 0xA9}, kFull, 1},
      {{0xD83D, 0xDE00}, 3, {}, kFull, 0},
      {{0x0041, 0x20AC}, 3, {0x41}, kFull, 1},
      {{0x0041}, 0, {}, kFull, 0},
      {{0x0041, 0x0042}, 1, {0x41}, kFull, 1},
  };
  for (const ToUtf8Case& c : cases) {
    // Names the source in a failure message, since the cases share the same EXPECT lines.
    SCOPED_TRACE(testing::PrintToString(c.source));
    const Outcome got = ToUtf8(c.source, c.room);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.consumed, c.consumed);
    EXPECT_EQ(got.written_bytes, c.expected);
  }
}

TEST(Utf16ToUtf8Test, EveryUnitAndEveryPairRoundTrips) {
  for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const Units source = {static_cast<char16_t>(unit)};
    // Three bytes are the most a single unit can need, and one unit is all the way back can need,
    // so neither direction has room to spare for the longest characters.
    const Outcome bytes = ToUtf8(source, 3);
    ASSERT_EQ(bytes.result, ConversionResult::kOk) << unit;
    ASSERT_EQ(bytes.written_bytes, Encode(unit)) << unit;
    const Outcome back = ToUtf16(bytes.written_bytes, 1);
    ASSERT_EQ(back.result, ConversionResult::kOk) << unit;
    ASSERT_EQ(back.written_units, source) << unit;
  }
  // The 1,048,576 pairs run on fixed arrays instead of the helpers, which would allocate vectors
  // for every call. The limits passed are exact: four bytes one way, two units the other.
  char16_t pair[2];
  std::uint8_t bytes[4];
  char16_t units[2];
  for (std::uint32_t high = 0xD800; high <= 0xDBFF; ++high) {
    for (std::uint32_t low = 0xDC00; low <= 0xDFFF; ++low) {
      pair[0] = static_cast<char16_t>(high);
      pair[1] = static_cast<char16_t>(low);
      const char16_t* in = pair;
      std::uint8_t* out = bytes;
      ASSERT_EQ(ConvertUtf16ToUtf8(&in, pair + 2, &out, bytes + 4), ConversionResult::kOk);
      ASSERT_EQ(out, bytes + 4);
      // Each surrogate carries ten bits of the value less 0x10000. D83D DE00 gives 0x3D << 10 =
      // 0xF400, plus 0x200, plus 0x10000, which is 0x1F600.
      const Bytes expected = Encode(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
      ASSERT_TRUE(std::equal(bytes, bytes + 4, expected.begin())) << high << " " << low;
      const std::uint8_t* back_in = bytes;
      char16_t* back_out = units;
      ASSERT_EQ(ConvertUtf8ToUtf16(&back_in, bytes + 4, &back_out, units + 2),
                ConversionResult::kOk);
      ASSERT_EQ(back_out, units + 2);
      ASSERT_EQ(units[0], pair[0]);
      ASSERT_EQ(units[1], pair[1]);
    }
  }
}

// The mirror of ToUtf8Case: room is in 16-bit units and consumed in bytes.
struct ToUtf16Case {
  Bytes source;
  std::size_t room;
  Units expected;
  ConversionResult result;
  std::size_t consumed;
};

TEST(Utf8ToUtf16Test, Cases) {
  constexpr auto kOk = ConversionResult::kOk;
  constexpr auto kShort = ConversionResult::kSourceExhausted;
  constexpr auto kFull = ConversionResult::kTargetExhausted;
  constexpr auto kBad = ConversionResult::kSourceIllegal;
  // The announced length is weighed before legality: F8 88 80 80 is reported as cut short because
  // F8 announces five bytes, and only with the fifth present is it illegal. An illegal sequence is
  // not skipped, so C3 C3 A9 consumes nothing although its last two bytes are well formed. F0 9F
  // 98 80 with room for one unit writes no half of the pair.
  const ToUtf16Case cases[] = {
      {{0x41, 0xC3, 0xA9}, 3, {0x0041, 0x00E9}, kOk, 3},
      {{0xF0, 0x90, 0x80, 0x80}, 4, {0xD800, 0xDC00}, kOk, 4},
      {{0xF4, 0x8F, 0xBF, 0xBF}, 4, {0xDBFF, 0xDFFF}, kOk, 4},
      {{0xEF, 0xBF, 0xBF}, 3, {0xFFFF}, kOk, 3},
      {{0xED, 0xA0, 0x80}, 3, {0xD800}, kOk, 3},
      {{0xED, 0xBF, 0xBF}, 3, {0xDFFF}, kOk, 3},
      {{0x41, 0x00, 0x42}, 3, {0x0041, 0x0000, 0x0042}, kOk, 3},
      {{}, 0, {}, kOk, 0},
      // Sequences running past the end.
      {{0x41, 0xC3}, 2, {0x0041}, kShort, 1},
      {{0xE2, 0x82}, 2, {}, kShort, 0},
      {{0xF0, 0x9F, 0x98}, 3, {}, kShort, 0},
      {{0xF8, 0x88, 0x80, 0x80}, 4, {}, kShort, 0},
      // Ill-formed sequences.
      {{0xC0, 0x80}, 2, {}, kBad, 0},
      {{0xC1, 0xBF}, 2, {}, kBad, 0},
      {{0x80}, 1, {}, kBad, 0},
      {{0x41, 0xBF, 0x42}, 3, {0x0041}, kBad, 1},
      {{0xE0, 0x80, 0x80}, 3, {}, kBad, 0},
      {{0xE0, 0x9F, 0xBF}, 3, {}, kBad, 0},
      {{0xF0, 0x80, 0x80, 0x80}, 4, {}, kBad, 0},
      {{0xF0, 0x8F, 0xBF, 0xBF}, 4, {}, kBad, 0},
      {{0xF4, 0x90, 0x80, 0x80}, 4, {}, kBad, 0},
      {{0xF4, 0x00, 0x80, 0x80}, 4, {}, kBad, 0},
      {{0xF4, 0x7F, 0xBF, 0xBF}, 4, {}, kBad, 0},
      {{0xF5, 0x80, 0x80, 0x80}, 4, {}, kBad, 0},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, 5, {}, kBad, 0},
      {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 6, {}, kBad, 0},
      {{0xE2, 0x82, 0x41}, 3, {}, kBad, 0},
      {{0xC3, 0xC3, 0xA9}, 3, {}, kBad, 0},
      {{0x63, 0x61, 0x66, 0xE9, 0x73, 0x00}, 6, {0x0063, 0x0061, 0x0066}, kBad, 3},
      // No room: nothing of the character is written.
      {{0xF0, 0x9F, 0x98, 0x80}, 1, {}, kFull, 0},
      {{0x41, 0xC3, 0xA9}, 1, {0x0041}, kFull, 1},
      {{0x41}, 0, {}, kFull, 0},
      {{0xC3, 0xA9}, 0, {}, kFull, 0},
  };
  for (const ToUtf16Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    const Outcome got = ToUtf16(c.source, c.room);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.consumed, c.consumed);
    EXPECT_EQ(got.written_units, c.expected);
  }
}

// Random text, mostly near the edges of the byte classes, decoded and
// compared with where and why the table says decoding must stop.
TEST(Utf8ToUtf16Test, StopsWhereTheTableSays) {
  // A fixed seed makes a failure repeatable with the same standard library; the distributions
  // below may draw differently in another one.
  std::mt19937 random(20240611);
  constexpr std::uint8_t kInteresting[] = {
      0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
      0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFF};
  // Length 0 is included, so the empty source is tried too.
  std::uniform_int_distribution<std::size_t> length_of(0, 12);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kInteresting) - 1);
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (int trial = 0; trial < 200000; ++trial) {
    Bytes source(length_of(random));
    for (auto& byte : source) {
      // About a quarter of the bytes may be any value; the others come from the list, so that
      // sequences get past their lead byte often enough to test the later ones.
      byte = random() % 4 == 0 ? static_cast<std::uint8_t>(any_byte(random))
                               : kInteresting[pick(random)];
    }
    // Where decoding must stop, and why.
    std::size_t stop = 0;
    ConversionResult expected = ConversionResult::kOk;
    while (stop < source.size()) {
      const std::size_t length = AnnouncedLength(source[stop]);
      // Has to come before the table check: it gives a cut sequence its own result, and it keeps
      // OracleWellFormed from reading past the end of source.
      if (stop + length > source.size()) {
        expected = ConversionResult::kSourceExhausted;
        break;
      }
      if (!OracleWellFormed(&source[stop], length)) {
        expected = ConversionResult::kSourceIllegal;
        break;
      }
      stop += length;
    }
    // One unit per source byte is always enough, as even four bytes yield only two units. The
    // target therefore never runs out here and that result is not modelled.
    const Outcome got = ToUtf16(source, source.size());
    ASSERT_EQ(got.result, expected) << testing::PrintToString(source);
    ASSERT_EQ(got.consumed, stop) << testing::PrintToString(source);
    const Outcome again = ToUtf8(got.written_units, 4 * got.written_units.size());
    ASSERT_EQ(again.written_bytes,
              Bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(stop)))
        << testing::PrintToString(source);
  }
}

// The value of a well-formed sequence, from its bit layout.
std::uint32_t DecodeOracle(const std::uint8_t* bytes, std::size_t length) {
  // Indexed by length, the mask keeps the value bits of the lead byte; entry 0 only fills the
  // place. The length must be 1 to 4, which callers ensure by asking OracleWellFormed first. E2 82
  // AC gives 2, then 2 << 6 | 2 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
  static constexpr std::uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t value = bytes[0] & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (bytes[i] & 0x3Fu);
  return value;
}

// Long runs of ASCII, which are moved many bytes a step, with other bytes at
// every offset among them and a target of every size: the result is the
// one a character-by-character reading of the rules gives.
TEST(Utf8ToUtf16Test, AsciiRunsEndWhereTheRulesSay) {
  std::mt19937 random(31);
  // Lead and continuation bytes at the edges of their ranges, so that
  // well-formed and ill-formed sequences both arise among the ASCII.
  constexpr std::uint8_t kOthers[] = {0xC1, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xEF,
                                      0xF0, 0xF3, 0xF4, 0xF5, 0xFF, 0x80, 0x82, 0x8F,
                                      0x90, 0x9F, 0xA0, 0xA9, 0xBF, 0x00};
  // On average one byte in this many comes from kOthers: 2 breaks the runs up at once, while 64
  // leaves long stretches of ASCII in sources of up to 99 bytes.
  constexpr unsigned kSparseness[] = {2, 8, 64};
  for (int trial = 0; trial < 60000; ++trial) {
    const unsigned sparseness = kSparseness[trial % 3];
    Bytes source(random() % 100);
    for (auto& byte : source) {
      // Plain bytes lie in 0x20..0x7E, so a zero byte can come only from kOthers.
      byte = random() % sparseness != 0 ? static_cast<std::uint8_t>(0x20 + random() % 0x5F)
                                        : kOthers[random() % std::size(kOthers)];
    }
    // Ranges from no room to one unit more than there are source bytes, so the target may end
    // anywhere, in the middle of an ASCII run as well.
    const std::size_t room = random() % (source.size() + 2);
    std::size_t stop = 0;
    Units expected;
    ConversionResult result = ConversionResult::kOk;
    while (stop < source.size()) {
      const std::size_t length = AnnouncedLength(source[stop]);
      // The order of the three checks is part of what is tested. A sequence that is cut short or
      // ill-formed is reported as such even where the target is already full; only a sound one can
      // end in kTargetExhausted.
      if (stop + length > source.size()) {
        result = ConversionResult::kSourceExhausted;
        break;
      }
      if (!OracleWellFormed(&source[stop], length)) {
        result = ConversionResult::kSourceIllegal;
        break;
      }
      const std::uint32_t value = DecodeOracle(&source[stop], length);
      // A pair needs both places at once; with one left, decoding stops before the character.
      if (expected.size() + (value >= 0x10000 ? 2 : 1) > room) {
        result = ConversionResult::kTargetExhausted;
        break;
      }
      if (value >= 0x10000) {
        // For 0x1F600 the high half is 0xD800 + (0xF600 >> 10) = D83D and the low half 0xDC00 +
        // 0x200 = DE00. The low half needs no subtraction, since taking away 0x10000 leaves the
        // lowest ten bits alone.
        expected.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
        expected.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
      } else {
        expected.push_back(static_cast<char16_t>(value));
      }
      stop += length;
    }
    const Outcome got = ToUtf16(source, room);
    ASSERT_EQ(got.result, result) << testing::PrintToString(source) << " room " << room;
    ASSERT_EQ(got.consumed, stop) << testing::PrintToString(source) << " room " << room;
    ASSERT_EQ(got.written_units, expected) << testing::PrintToString(source) << " room " << room;
  }
}

TEST(Utf16ToUtf8Test, AsciiRunsEndWhereTheRulesSay) {
  std::mt19937 random(37);
  // Holds high and low surrogates singly, so that true pairs, reversed pairs and lone halves all
  // arise by chance from neighbouring draws.
  constexpr char16_t kOthers[] = {0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xD800,
                                  0xDC00, 0x0000, 0x0080, 0x07FF, 0xFFFF};
  for (int trial = 0; trial < 40000; ++trial) {
    const unsigned sparseness = trial % 2 == 0 ? 8 : 64;
    Units source(random() % 100);
    for (auto& unit : source) {
      unit = random() % sparseness != 0 ? static_cast<char16_t>(0x20 + random() % 0x5F)
                                        : kOthers[random() % std::size(kOthers)];
    }
    // Three bytes per unit is the worst case, a pair taking four for its two units, so the room
    // runs from none to one byte more than any source can need.
    const std::size_t room = random() % (3 * source.size() + 2);
    std::size_t stop = 0;
    Bytes expected;
    ConversionResult result = ConversionResult::kOk;
    while (stop < source.size()) {
      std::uint32_t value = source[stop];
      // A high surrogate joins only with a low one directly after it. At the end of the source, or
      // before any other unit, it is encoded alone; it does not count as cut-off input, so the
      // model never expects kSourceExhausted.
      std::size_t units = 1;
      if (value >= 0xD800 && value <= 0xDBFF && stop + 1 < source.size() &&
          source[stop + 1] >= 0xDC00 && source[stop + 1] <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (source[stop + 1] - 0xDC00);
        units = 2;
      }
      const Bytes bytes = Encode(value);
      // All bytes of a character go in or none do, and stop stays before the one that did not fit.
      if (expected.size() + bytes.size() > room) {
        result = ConversionResult::kTargetExhausted;
        break;
      }
      expected.insert(expected.end(), bytes.begin(), bytes.end());
      stop += units;
    }
    const Outcome got = ToUtf8(source, room);
    ASSERT_EQ(got.result, result) << testing::PrintToString(source) << " room " << room;
    ASSERT_EQ(got.consumed, stop) << testing::PrintToString(source) << " room " << room;
    ASSERT_EQ(got.written_bytes, expected) << testing::PrintToString(source) << " room " << room;
  }
}

// Tries all 16,777,216 three-byte combinations; the shorter lengths are checked in the outer
// loops, once for each prefix.
TEST(Utf8SequenceCheckTest, EveryOneTwoAndThreeByteSequence) {
  std::uint8_t bytes[3];
  for (int b0 = 0; b0 < 256; ++b0) {
    bytes[0] = static_cast<std::uint8_t>(b0);
    ASSERT_EQ(IsLegalUtf8(bytes, 1), OracleWellFormed(bytes, 1)) << b0;
    for (int b1 = 0; b1 < 256; ++b1) {
      bytes[1] = static_cast<std::uint8_t>(b1);
      ASSERT_EQ(IsLegalUtf8(bytes, 2), OracleWellFormed(bytes, 2)) << b0 << " " << b1;
      for (int b2 = 0; b2 < 256; ++b2) {
        bytes[2] = static_cast<std::uint8_t>(b2);
        ASSERT_EQ(IsLegalUtf8(bytes, 3), OracleWellFormed(bytes, 3))
            << b0 << " " << b1 << " " << b2;
      }
    }
  }
}

TEST(Utf8SequenceCheckTest, FourByteSequences) {
  std::uint8_t bytes[4];
  // Every lead byte and second byte, with the last two drawn at random.
  std::mt19937 random(7);
  // All four-byte combinations would be over four billion, so each of the 65,536 openings gets 64
  // draws. Two random bytes both fall in 80..BF about once in 16, which leaves some four draws for
  // each valid opening that ought to pass.
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      for (int draw = 0; draw < 64; ++draw) {
        // One 32-bit draw supplies both last bytes, from its lowest eight bits and the eight above
        // them.
        const std::uint32_t rest = random();
        bytes[0] = static_cast<std::uint8_t>(b0);
        bytes[1] = static_cast<std::uint8_t>(b1);
        bytes[2] = static_cast<std::uint8_t>(rest);
        bytes[3] = static_cast<std::uint8_t>(rest >> 8);
        ASSERT_EQ(IsLegalUtf8(bytes, 4), OracleWellFormed(bytes, 4))
            << testing::PrintToString(bytes);
      }
    }
  }
  // The edges of each byte's range, in every combination.
  constexpr std::uint8_t kEdges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0xBF,
                                     0xC0, 0xF0, 0xF4, 0xF5, 0xFF};
  // Eleven values in four places make 14,641 sequences, and they meet the exact limits that the
  // random draws may miss.
  for (std::uint8_t b0 : kEdges) {
    for (std::uint8_t b1 : kEdges) {
      for (std::uint8_t b2 : kEdges) {
        for (std::uint8_t b3 : kEdges) {
          const std::uint8_t seq[4] = {b0, b1, b2, b3};
          ASSERT_EQ(IsLegalUtf8(seq, 4), OracleWellFormed(seq, 4)) << testing::PrintToString(seq);
        }
      }
    }
  }
}

// A length other than the one the lead byte announces is no sequence, even
// where the bytes themselves would pass.
TEST(Utf8SequenceCheckTest, OnlyTheAnnouncedLengthPasses) {
  // Complete five- and six-byte forms, with the length their lead byte announces, are still
  // refused, as is a length of 0.
  const std::uint8_t five[5] = {0xF8, 0x88, 0x80, 0x80, 0x80};
  EXPECT_FALSE(IsLegalUtf8(five, 0));
  EXPECT_FALSE(IsLegalUtf8(five, 5));
  const std::uint8_t six[6] = {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80};
  EXPECT_FALSE(IsLegalUtf8(six, 6));
  // The first byte passes as a sequence of one. Adding a valid continuation byte must not turn it
  // into a sequence of two.
  const std::uint8_t ascii[2] = {0x41, 0x80};
  EXPECT_TRUE(IsLegalUtf8(ascii, 1));
  EXPECT_FALSE(IsLegalUtf8(ascii, 2));
  // Cut to two bytes, the sequence fails although E0 A0 is a correct beginning.
  const std::uint8_t three[3] = {0xE0, 0xA0, 0x80};
  EXPECT_TRUE(IsLegalUtf8(three, 3));
  EXPECT_FALSE(IsLegalUtf8(three, 2));
  // The array holds a third byte so that asking for length 3 stays within it; 80 is a valid
  // continuation byte, so only the length is wrong.
  const std::uint8_t two[3] = {0xC3, 0xA9, 0x80};
  EXPECT_TRUE(IsLegalUtf8(two, 2));
  EXPECT_FALSE(IsLegalUtf8(two, 3));
}

}  // namespace
}  // namespace tslv
