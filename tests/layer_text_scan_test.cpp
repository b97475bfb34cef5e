// The scan that starts a UTF-8 read, against a plain loop, at every length
// and every place of the byte that stops it, from every alignment.
#include <tslv/cpp/detail/text_scan.hpp>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tslv::detail::CopyUntilZeroOrHigh;
using tslv::detail::FindZeroOrHigh;

std::size_t PlainScan(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] != 0 && p[i] < 0x80) ++i;
  return i;
}

TEST(LayerTextScanTest, StopsAtTheFirstZeroOrHighByte) {
  for (const std::uint8_t stop : {std::uint8_t{0x00}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
    for (std::size_t offset = 0; offset < 32; offset += 7) {
      for (std::size_t n = 0; n <= 140; ++n) {
        for (std::size_t at = 0; at <= n; at += (n < 40 ? 1 : 13)) {
          std::vector<std::uint8_t> bytes(offset + n + 64, 'a');
          if (at < n) bytes[offset + at] = stop;
          const std::uint8_t* const p = bytes.data() + offset;
          const std::size_t expected = PlainScan(p, n);
          SCOPED_TRACE(testing::Message() << "stop " << int{stop} << " offset " << offset << " n "
                                          << n << " at " << at);
          ASSERT_EQ(p + expected, FindZeroOrHigh(p, p + n));
          std::vector<char> to(n + 1, 'z');
          const std::size_t copied = CopyUntilZeroOrHigh(p, n, to.data());
          ASSERT_EQ(expected, copied);
          for (std::size_t i = 0; i < copied; ++i) ASSERT_EQ(static_cast<char>(p[i]), to[i]);
          ASSERT_EQ('z', to[n]);  // nothing past the room given
        }
      }
    }
  }
}

}  // namespace
