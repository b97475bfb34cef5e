// The platform layer's text between the system's UTF-8 and UTF-16.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

namespace {

// Runs a table of UTF-8 strings through the strict and the lenient conversion to UTF-16. Where
// strict is nullopt the strict call must refuse the text, while lenient still yields one unit for
// each byte it cannot decode. Texts that pass strictly are also converted back and must give the
// same bytes.
struct TextCase {
  const char* name;
  std::string utf8;
  std::optional<std::u16string> strict;
  std::u16string lenient;
};

class Utf8TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf8TextTest, Decodes) {
  const TextCase& c = GetParam();
  EXPECT_EQ(c.strict, tslv::Utf8ToUtf16(c.utf8));
  EXPECT_EQ(c.lenient, tslv::Utf8ToUtf16(c.utf8, /*lenient=*/true));
  // Lenient results are not converted back: a stray FF becomes U+00FF, whose UTF-8 is C3 BF.
  if (c.strict) {
    EXPECT_EQ(c.utf8, tslv::Utf16ToUtf8(*c.strict));
  }
}

// The StrayByte literal is split because a hex escape takes in all hex digits after it, the b
// included.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8TextTest,
    ::testing::Values(TextCase{"Ascii", "/usr/lib/a.so", u"/usr/lib/a.so", u"/usr/lib/a.so"},
                      TextCase{"TwoThreeFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               u"\u00E9\u20AC\U0001F600", u"\u00E9\u20AC\U0001F600"},
                      TextCase{"LoneSurrogateSurvives", "\xED\xA0\x80",
                               std::u16string(1, u'\xD800'), std::u16string(1, u'\xD800')},
                      // A file name need not be UTF-8: its stray bytes stand for themselves.
                      TextCase{"StrayByte",
                               "a\xFF"
                               "b",
                               std::nullopt, u"a\u00FFb"},
                      TextCase{"Overlong", "\xC0\xAF", std::nullopt, u"\u00C0\u00AF"},
                      TextCase{"CutShort", "x\xE2\x82", std::nullopt, u"x\u00E2\u0082"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
