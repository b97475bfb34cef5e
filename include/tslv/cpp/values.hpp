// The plain value types the layer reads and writes besides numbers, text
// and times.
#ifndef TSLV_CPP_VALUES_HPP_
#define TSLV_CPP_VALUES_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstdint>

#include <tslv/wire/format.h>

namespace tslv {

/// The schema of a record whose header names none.
inline constexpr std::uint16_t kDefaultSchema = wire::kDefaultSchema;

/// What reading a mapped struct does with a nested or top-level record no
/// field of it takes.
enum class Unmapped : std::uint8_t {
  skip,    ///< steps over it
  refuse,  ///< refuses it: Fault::invalid_value
};

/// A record header as the reader reports it.
struct Header {
  std::uint16_t type = 0;                 ///< the record type
  std::uint16_t schema = kDefaultSchema;  ///< its schema
  std::uint32_t length = 0;               ///< bytes of the value area
  std::uint32_t header_length = 0;        ///< bytes of the header itself
  /// Field by field.
  bool operator==(const Header&) const = default;
};

// Twips, never negative on the wire, two or four of them in a value.
/// A point: two twips.
struct Point {
  std::int32_t x = 0;  ///< the x coordinate
  std::int32_t y = 0;  ///< the y coordinate
  /// Member by member.
  bool operator==(const Point&) const = default;
};
/// A size: two twips.
struct Size {
  std::int32_t cx = 0;  ///< the width
  std::int32_t cy = 0;  ///< the height
  /// Member by member.
  bool operator==(const Size&) const = default;
};
/// A rectangle: four twips.
struct Rect {
  std::int32_t left = 0;    ///< the left edge
  std::int32_t top = 0;     ///< the top edge
  std::int32_t right = 0;   ///< the right edge
  std::int32_t bottom = 0;  ///< the bottom edge
  /// Member by member.
  bool operator==(const Rect&) const = default;
};

// The largest values of the compact forms.
/// The largest value of the 8/16 compact form, 32767.
inline constexpr std::uint16_t kMaxCompact16 = wire::kMaxCompact16;
/// The largest value of the 16/32 compact form, 2147483647.
inline constexpr std::uint32_t kMaxCompact32 = wire::kMaxCompact32;

}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_VALUES_HPP_
