// The scan a UTF-8 read starts with, compiled with the layer's library so
// that it may use the processor's vector instructions, which the headers
// cannot name.
#ifndef TSLV_CPP_DETAIL_TEXT_SCAN_HPP_
#define TSLV_CPP_DETAIL_TEXT_SCAN_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstddef>
#include <cstdint>

namespace tslv::detail {

// The first byte from p on that is 00 or 80 and above, or `end`: where a
// terminated string of ASCII ends, or where it stops being ASCII.
const std::uint8_t* FindZeroOrHigh(const std::uint8_t* p, const std::uint8_t* end) noexcept;

// The same while copying: the n bytes from `from` go to `to`, which has
// room for n, up to such a byte; returns how many came before it (n where
// none did). Bytes after it may have been copied too.
std::size_t CopyUntilZeroOrHigh(const std::uint8_t* from, std::size_t n, char* to) noexcept;

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_TEXT_SCAN_HPP_
