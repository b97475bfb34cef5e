// The wire forms of fixed-width numbers: most significant byte first,
// whatever the host's byte order.
#ifndef TSLV_CODECS_CODING_H_
#define TSLV_CODECS_CODING_H_

#include <bit>
#include <cstdint>

namespace tslv {

// Needs 2 writable bytes at dst. The value 1360 (0x0550) is stored as 05 50.
inline void EncodeFixed16(std::uint8_t* dst, std::uint16_t value) {
  dst[0] = static_cast<std::uint8_t>(value >> 8);
  dst[1] = static_cast<std::uint8_t>(value);
}

inline void EncodeFixed32(std::uint8_t* dst, std::uint32_t value) {
  dst[0] = static_cast<std::uint8_t>(value >> 24);
  dst[1] = static_cast<std::uint8_t>(value >> 16);
  dst[2] = static_cast<std::uint8_t>(value >> 8);
  dst[3] = static_cast<std::uint8_t>(value);
}

// The upper half goes first, so the two 4-byte pieces read on as one number with its most
// significant byte in front.
inline void EncodeFixed64(std::uint8_t* dst, std::uint64_t value) {
  EncodeFixed32(dst, static_cast<std::uint32_t>(value >> 32));
  EncodeFixed32(dst + 4, static_cast<std::uint32_t>(value));
}

inline std::uint16_t DecodeFixed16(const std::uint8_t* src) {
  return static_cast<std::uint16_t>((src[0] << 8) | src[1]);
}

inline std::uint32_t DecodeFixed32(const std::uint8_t* src) {
  // Each byte is widened to unsigned before its shift: promoted to int instead, a byte of 80 or
  // above moved up by 24 would run into the sign bit.
  return (std::uint32_t{src[0]} << 24) | (std::uint32_t{src[1]} << 16) |
         (std::uint32_t{src[2]} << 8) | std::uint32_t{src[3]};
}

inline std::uint64_t DecodeFixed64(const std::uint8_t* src) {
  return (std::uint64_t{DecodeFixed32(src)} << 32) | DecodeFixed32(src + 4);
}

// The bit pattern travels, not a converted number, so negative zero comes back from DecodeDouble
// as it went in.
inline void EncodeDouble(std::uint8_t* dst, double value) {
  EncodeFixed64(dst, std::bit_cast<std::uint64_t>(value));
}

inline double DecodeDouble(const std::uint8_t* src) {
  return std::bit_cast<double>(DecodeFixed64(src));
}

}  // namespace tslv

#endif  // TSLV_CODECS_CODING_H_
