// The wire forms of numbers: fixed-width integers and doubles most
// significant byte first, whatever the host's byte order, and the two
// compact forms. Encode* write at dst and return nothing or the bytes
// written; Decode* read a value that lies whole at src.
#ifndef TSLV_WIRE_CODING_H_
#define TSLV_WIRE_CODING_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include <tslv/wire/format.h>

namespace tslv::wire {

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

inline void EncodeFixed64(std::uint8_t* dst, std::uint64_t value) {
  EncodeFixed32(dst, static_cast<std::uint32_t>(value >> 32));
  EncodeFixed32(dst + 4, static_cast<std::uint32_t>(value));
}

inline void EncodeDouble(std::uint8_t* dst, double value) {
  EncodeFixed64(dst, std::bit_cast<std::uint64_t>(value));
}

inline std::uint16_t DecodeFixed16(const std::uint8_t* src) {
  return static_cast<std::uint16_t>((src[0] << 8) | src[1]);
}

inline std::uint32_t DecodeFixed32(const std::uint8_t* src) {
  return (std::uint32_t{src[0]} << 24) | (std::uint32_t{src[1]} << 16) |
         (std::uint32_t{src[2]} << 8) | std::uint32_t{src[3]};
}

inline std::uint64_t DecodeFixed64(const std::uint8_t* src) {
  return (std::uint64_t{DecodeFixed32(src)} << 32) | DecodeFixed32(src + 4);
}

inline double DecodeDouble(const std::uint8_t* src) {
  return std::bit_cast<double>(DecodeFixed64(src));
}

// ---- The compact forms ----

// What a host's signed number travels as: negative numbers as 0.
inline std::uint16_t Compact16Of(std::int16_t value) {
  return value < 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(value);
}
inline std::uint32_t Compact32Of(std::int32_t value) {
  return value < 0 ? 0u : static_cast<std::uint32_t>(value);
}

// The bytes a value takes, at most kMaxCompact16 or kMaxCompact32.
inline std::size_t Compact16Size(std::uint16_t value) {
  return value <= kMaxShortCompact16 ? 1 : 2;
}
inline std::size_t Compact32Size(std::uint32_t value) {
  return value <= kMaxShortCompact32 ? 2 : 4;
}

// The bytes of the form whose first byte is `first`.
inline std::size_t Compact16SizeAt(std::uint8_t first) { return (first & kLongFormBit) ? 2 : 1; }
inline std::size_t Compact32SizeAt(std::uint8_t first) { return (first & kLongFormBit) ? 4 : 2; }

// Writes value, at most kMaxCompact16, in the shortest length; returns it.
inline std::size_t EncodeCompact16(std::uint8_t* dst, std::uint16_t value) {
  if (value <= kMaxShortCompact16) {
    dst[0] = static_cast<std::uint8_t>(value);
    return 1;
  }
  dst[0] = static_cast<std::uint8_t>(kLongFormBit | (value >> 8));
  dst[1] = static_cast<std::uint8_t>(value);
  return 2;
}

// Writes value, at most kMaxCompact32, in the shortest length; returns it.
inline std::size_t EncodeCompact32(std::uint8_t* dst, std::uint32_t value) {
  if (value <= kMaxShortCompact32) {
    EncodeFixed16(dst, static_cast<std::uint16_t>(value));
    return 2;
  }
  EncodeFixed32(dst, value);
  dst[0] |= kLongFormBit;
  return 4;
}

// The value of a whole form at src, in either length.
inline std::uint16_t DecodeCompact16(const std::uint8_t* src) {
  if (!(src[0] & kLongFormBit)) return src[0];
  return static_cast<std::uint16_t>(((src[0] & ~kLongFormBit & 0xFF) << 8) | src[1]);
}
inline std::uint32_t DecodeCompact32(const std::uint8_t* src) {
  if (!(src[0] & kLongFormBit)) return DecodeFixed16(src);
  return DecodeFixed32(src) & kMaxCompact32;
}

}  // namespace tslv::wire

#endif  // TSLV_WIRE_CODING_H_
