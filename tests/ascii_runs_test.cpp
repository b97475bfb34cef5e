#include "codecs/ascii_runs.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tslv {
namespace {

using Widen = void (*)(const std::uint8_t*&, const std::uint8_t*, char16_t*&, char16_t*);
using Narrow = void (*)(const char16_t*&, const char16_t*, std::uint8_t*&, std::uint8_t*);

struct Variant {
  const char* name;
  Widen widen;
  Narrow narrow;
};

// Every form the build has, the portable one included wherever SSE2 is
// used, so that both are tested on this machine.
const Variant kVariants[] = {
    {"words", WidenAsciiRunByWords, NarrowAsciiRunByWords},
#if TSLV_HAVE_SSE2
    {"sse2", WidenAsciiRunSse2, NarrowAsciiRunSse2},
#endif
};

// A run of `ascii` ASCII units followed by one unit that is not, then more
// ASCII, at every length around the step widths and every room: the run
// stops at the first non-ASCII unit or where the room ends, whichever comes
// first, and nothing beyond its cursor is touched.
TEST(AsciiRunsTest, StopAtTheFirstOtherUnitOrTheEndOfRoom) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    for (std::size_t ascii = 0; ascii <= 40; ++ascii) {
      for (std::uint16_t other : {0x80, 0xC3, 0xFF, 0x100, 0xD83D, 0xFFFF}) {
        std::vector<std::uint8_t> bytes(ascii + 20);
        std::vector<char16_t> units(ascii + 20);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          bytes[i] = static_cast<std::uint8_t>(0x20 + i % 0x5F);
          units[i] = bytes[i];
        }
        bytes[ascii] = static_cast<std::uint8_t>(other > 0xFF ? 0x80 : other);
        units[ascii] = other;
        for (std::size_t room = 0; room <= ascii + 2; ++room) {
          const std::size_t moved = std::min(ascii, room);

          std::vector<char16_t> wide(room + 4, 0xCCCC);
          const std::uint8_t* in = bytes.data();
          char16_t* out = wide.data();
          v.widen(in, bytes.data() + bytes.size(), out, wide.data() + room);
          ASSERT_EQ(in - bytes.data(), static_cast<std::ptrdiff_t>(moved)) << ascii << " " << room;
          ASSERT_EQ(out - wide.data(), static_cast<std::ptrdiff_t>(moved));
          for (std::size_t i = 0; i < wide.size(); ++i) {
            ASSERT_EQ(wide[i], i < moved ? units[i] : char16_t{0xCCCC}) << i;
          }

          std::vector<std::uint8_t> narrow(room + 4, 0xCC);
          const char16_t* from = units.data();
          std::uint8_t* to = narrow.data();
          v.narrow(from, units.data() + units.size(), to, narrow.data() + room);
          ASSERT_EQ(from - units.data(), static_cast<std::ptrdiff_t>(moved))
              << ascii << " " << room;
          ASSERT_EQ(to - narrow.data(), static_cast<std::ptrdiff_t>(moved));
          for (std::size_t i = 0; i < narrow.size(); ++i) {
            ASSERT_EQ(narrow[i], i < moved ? bytes[i] : std::uint8_t{0xCC}) << i;
          }
        }
      }
    }
  }
}

// A source that ends inside a run stops there.
TEST(AsciiRunsTest, StopAtTheEndOfTheSource) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    for (std::size_t length = 0; length <= 40; ++length) {
      const std::vector<std::uint8_t> bytes(length, 'a');
      const std::vector<char16_t> units(length, u'a');
      std::vector<char16_t> wide(length + 40);
      const std::uint8_t* in = bytes.data();
      char16_t* out = wide.data();
      v.widen(in, bytes.data() + length, out, wide.data() + wide.size());
      EXPECT_EQ(in, bytes.data() + length);
      EXPECT_EQ(out, wide.data() + length);
      std::vector<std::uint8_t> narrow(length + 40);
      const char16_t* from = units.data();
      std::uint8_t* to = narrow.data();
      v.narrow(from, units.data() + length, to, narrow.data() + narrow.size());
      EXPECT_EQ(from, units.data() + length);
      EXPECT_EQ(to, narrow.data() + length);
    }
  }
}

}  // namespace
}  // namespace tslv
