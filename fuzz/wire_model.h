// The wire format as the fuzz targets expect it, written from the format's
// description alone and sharing no code with the component: headers, the
// fixed-width numbers and the two compact forms.
#ifndef TSLV_FUZZ_WIRE_MODEL_H_
#define TSLV_FUZZ_WIRE_MODEL_H_

#include <cstdint>
#include <span>
#include <vector>

namespace tslv::fuzz {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kModelDefaultSchema = 1360;

// `width` bytes of `value`, most significant first.
inline void PutNumber(Bytes& out, std::uint64_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The number in `bytes`, most significant first; missing bytes at the end
// count as zero, as a short read leaves them.
inline std::uint64_t GetNumber(std::span<const std::uint8_t> bytes, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = value << 8 | (static_cast<std::size_t>(i) < bytes.size() ? bytes[i] : 0);
  }
  return value;
}

// The header of a record as the writer lays it out.
inline Bytes ModelHeader(std::uint16_t type, std::uint16_t schema, std::uint32_t length) {
  int width_code = 3;
  int width = 4;
  if (length == 0) {
    width_code = 0;
    width = 0;
  } else if (length < 0x100) {
    width_code = 1;
    width = 1;
  } else if (length < 0x10000) {
    width_code = 2;
    width = 2;
  }
  const bool schema_field = schema != kModelDefaultSchema;
  const unsigned top = static_cast<unsigned>(width_code) << 14 | (schema_field ? 1u << 13 : 0u);
  Bytes out;
  if (type < 1024) {
    PutNumber(out, top | type, 2);
  } else {
    PutNumber(out, top | 1u << 10, 2);  // the type follows in a word of its own
    PutNumber(out, type, 2);
  }
  if (schema_field) PutNumber(out, schema, 2);
  PutNumber(out, length, width);
  return out;
}

// The 8/16 compact form of a 16-bit signed value; negative values travel as 0.
inline void PutCompact16(Bytes& out, std::int16_t value) {
  const unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  if (v < 0x80) {
    out.push_back(static_cast<std::uint8_t>(v));
  } else {
    PutNumber(out, 0x8000u | v, 2);
  }
}

// The 16/32 compact form of a 32-bit signed value; negative values travel as 0.
inline void PutCompact32(Bytes& out, std::int32_t value) {
  const std::uint32_t v = value < 0 ? 0u : static_cast<std::uint32_t>(value);
  if (v < 0x8000) {
    PutNumber(out, v, 2);
  } else {
    PutNumber(out, 0x80000000u | v, 4);
  }
}

// What a compact value of either form reads back as: negative values are 0.
inline std::int32_t CompactValue(std::int32_t saved) { return saved < 0 ? 0 : saved; }

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_WIRE_MODEL_H_
