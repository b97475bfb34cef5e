// The data every peer carries, and TSLV's own wire form of it written out
// plainly, so that each result can be checked byte for byte.
#ifndef TSLV_BENCH_WIRE_SAMPLES_H_
#define TSLV_BENCH_WIRE_SAMPLES_H_

#include <cstdint>
#include <vector>

namespace peer {

// n 32-bit values spread over the whole range.
inline std::vector<std::uint32_t> SampleValues(std::int64_t n) {
  std::vector<std::uint32_t> values(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<std::uint32_t>(i * 2654435761u + 12345u);
  }
  return values;
}

inline void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.insert(out.end(),
             {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
              static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// The header of a record of type 0..1023 with the default schema and a value
// area of `length` bytes, in the narrowest length field.
inline void AppendTslvHeader(std::vector<std::uint8_t>& out, std::uint16_t type,
                             std::uint32_t length) {
  const unsigned width = length == 0 ? 0 : length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 3;
  out.push_back(static_cast<std::uint8_t>((width << 6) | (type >> 8)));
  out.push_back(static_cast<std::uint8_t>(type));
  if (width == 1) out.push_back(static_cast<std::uint8_t>(length));
  if (width == 2) {
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
  }
  if (width == 3) AppendBigEndian32(out, length);
}

// One record of type 5 holding the values as 32-bit integers.
inline std::vector<std::uint8_t> TslvLongsRecord(const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> out;
  out.reserve(values.size() * 4 + 6);
  AppendTslvHeader(out, 5, static_cast<std::uint32_t>(values.size() * 4));
  for (std::uint32_t v : values) AppendBigEndian32(out, v);
  return out;
}

}  // namespace peer

#endif  // TSLV_BENCH_WIRE_SAMPLES_H_
