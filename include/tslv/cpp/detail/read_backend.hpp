// What both ways of reading share: the open record as a reader keeps it,
// the texts of its faults, and the interface of the way through the
// component, which the core's reader hands every call to when it has one.
#ifndef TSLV_CPP_DETAIL_READ_BACKEND_HPP_
#define TSLV_CPP_DETAIL_READ_BACKEND_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstddef>
#include <cstdint>
#include <string>

#include <tslv/wire/place.h>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv::detail {

// One open record.
struct ReadFrame {
  Header header;
  std::uint64_t offset = 0;  // of the header's first byte
  std::uint64_t end = 0;     // just past the value area
  std::uint64_t serial = 0;  // names this record among all the reader has read
  std::uint32_t index = 0;   // among the records of its level, from 0
  std::uint32_t children = 0;
  std::int8_t length_prefixed = -1;  // its strings' form; -1 until needed
};

// The fixed-width forms, by the host type they give.
enum class FixedKind : std::uint8_t { u8, i8, i16, u16, i32, u32, f64 };
template <typename T>
inline constexpr bool kIsFixed = false;
template <typename T>
inline constexpr FixedKind kFixedKind = FixedKind::u8;
#define TSLV_CPP_FIXED(T, kind)             \
  template <>                               \
  inline constexpr bool kIsFixed<T> = true; \
  template <>                               \
  inline constexpr FixedKind kFixedKind<T> = FixedKind::kind
TSLV_CPP_FIXED(std::uint8_t, u8);
TSLV_CPP_FIXED(std::int8_t, i8);
TSLV_CPP_FIXED(std::int16_t, i16);
TSLV_CPP_FIXED(std::uint16_t, u16);
TSLV_CPP_FIXED(std::int32_t, i32);
TSLV_CPP_FIXED(std::uint32_t, u32);
TSLV_CPP_FIXED(double, f64);
#undef TSLV_CPP_FIXED

template <typename T>
concept FixedWidth = kIsFixed<T>;

// ---- Texts of faults, the same whichever way ----

inline std::string BytesText(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}
// Each record from the outermost down to `depth`, as its type and, in
// brackets, its place among the records of its level.
inline std::string PathText(const ReadFrame* frames, std::size_t depth) {
  std::string path;
  for (std::size_t d = 0; d <= depth; ++d) {
    wire::AppendPathStep(path, true, frames[d].header.type, frames[d].index);
  }
  return path;
}
// A record whose header did not arrive whole: its type if the header word did.
inline std::string StepText(bool have_type, std::uint16_t type, std::uint32_t index) {
  std::string step;
  wire::AppendPathStep(step, have_type, type, index);
  return step;
}

// The reader over the component: every call of a record handle, by the
// record's serial. The core's reader, holding one, hands each call to it.
class ReadBackend {
 public:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

  virtual ~ReadBackend() = default;
  virtual std::uint64_t size() const noexcept = 0;  // kUnknown where the stream tells none
  virtual std::uint64_t position() const noexcept = 0;

  virtual const ReadFrame* NextTop() = 0;
  virtual const ReadFrame* NextChild(std::uint64_t parent) = 0;
  virtual void Leave(std::uint64_t serial) = 0;
  virtual void Skip(std::uint64_t serial, std::uint64_t bytes) = 0;
  virtual std::uint64_t Remaining(std::uint64_t serial) const noexcept = 0;
  virtual std::string PathOf(std::uint64_t serial) const = 0;

  // `out` holds a value of the kind's host type; `count` of them for the span.
  virtual void ReadFixed(std::uint64_t serial, FixedKind kind, void* out) = 0;
  virtual void ReadFixedMany(std::uint64_t serial, FixedKind kind, void* out,
                             std::size_t count) = 0;
  virtual bool TryReadFixed(std::uint64_t serial, FixedKind kind, void* out) noexcept = 0;
  virtual std::uint16_t ReadCompact16(std::uint64_t serial) = 0;
  virtual std::uint32_t ReadCompact32(std::uint64_t serial) = 0;
  // Two twips (a point or a size) or four (a rectangle), in wire order.
  virtual void ReadTwips(std::uint64_t serial, std::int32_t* twips, std::size_t count) = 0;
  // A day number and the seconds of day, as one value of 8 bytes.
  virtual void ReadDayAndSeconds(std::uint64_t serial, std::int32_t* day,
                                 std::int32_t* seconds) = 0;
  virtual void ReadBlock(std::uint64_t serial, std::uint8_t* bytes, std::size_t size) = 0;
  virtual void ReadText(std::uint64_t serial, std::u16string& text) = 0;
  virtual void ReadUtf8(std::uint64_t serial, std::string& text) = 0;
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_READ_BACKEND_HPP_
