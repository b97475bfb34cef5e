// Structs mapped with TSLV_RECORD, read from any bytes on the two ways of
// the layer: the reader of memory, on the wire core, and tslv::com::reader,
// through the component. Every fault must be a tslv::Error; both ways must
// read the same structs, or fail alike (fault, code, offset and path); and
// every struct read must write back to bytes that read back to the same
// struct, doubles alike to the bit, with the same bytes from both writers.
// A time of day outside 0 to 86399 seconds, which the reader gives as the
// data holds it, cannot be written back: such a struct must be refused, as
// invalid_value, by both writers alike; so may a date-time at the far end
// of the day numbers, whose seconds carry it past them, and a date before
// year 1. Dates before the Gregorian calendar may come back as other days
// (see TSLV_FUZZ_MAPPED_OLD_DATES_ROUND_TRIP).
//
// Input: a mode byte, then the data. The mode's bits 0-2 (mod 6) pick the
// struct read at the top: Order, Group, Item, Series, Mark, Shape, Crate. Bit 3
// set reads through reader.records<T>(), to its end or its first error;
// clear, every top-level record from next() with read<T>(), going on after
// an error of read<T>(), stopping at one of next().
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <tslv/com.hpp>

#include "fuzz/fuzz_check.h"

namespace shop {

enum class Kind : std::int16_t { none, book, tool };

// Values that may be left out at the end, then values to the end: a record
// without nested records, as the mapping requires of these.
struct Item {
  Kind kind = Kind::none;
  std::string name;
  std::optional<std::int32_t> count;
  std::vector<std::uint16_t> codes;
};
TSLV_RECORD(Item, 3, kind, name, count, codes);

// Doubles to the end, in a schema of its own.
struct Series {
  tslv::Compact16 id;
  std::vector<double> samples;
};
TSLV_RECORD_SCHEMA(Series, 4, 9, id, samples);

struct Mark {
  tslv::Twip at;
  std::u16string text;
  std::optional<std::chrono::sys_seconds> when;
  std::optional<tslv::Compact32> size;
};
TSLV_RECORD(Mark, 5, at, text, when, size);

// Values of no fixed width to the end.
struct Shape {
  tslv::Rect bounds;
  std::vector<tslv::Point> outline;
};
TSLV_RECORD(Shape, 6, bounds, outline);

// Nested records of each kind: one that must be there, any number, one or none.
struct Group {
  std::uint32_t id = 0;
  std::chrono::sys_days day;
  std::u8string title;
  Mark head;
  std::vector<Item> items;
  std::optional<Series> series;
};
TSLV_RECORD(Group, 2, id, day, title, head, items, series);

struct Order {
  double total = 0;
  std::chrono::seconds time{0};
  tslv::Size size;
  std::int8_t i8 = 0;
  std::uint8_t u8 = 0;
  Item lead;  // the first item; the ones after it go to items
  std::vector<Group> groups;
  std::vector<Item> items;
  std::optional<Shape> shape;
};
TSLV_RECORD(Order, 1, total, time, size, i8, u8, lead, groups, items, shape);

// Counted lists, whose records lie among the values, a block of fixed size,
// and children of two types in their order.
struct Crate {
  tslv::List<tslv::Compact16, std::int16_t> sizes;
  tslv::List<std::int8_t, Item> items;
  std::array<std::uint8_t, 2> tag{};
  tslv::List<std::uint8_t, std::array<std::uint8_t, 3>> codes;
  std::vector<std::variant<Mark, Series>> marks;
};
TSLV_RECORD(Crate, 7, sizes, items, tag, codes, marks);

}  // namespace shop

namespace tslv::fuzz {
namespace {

// A reader's records at most, so that a stream that fails alike at every
// step still ends.
constexpr std::size_t kMostRecords = 4096;

struct Thrown {
  Fault fault = Fault::failure;
  std::int32_t code = 0;
  std::uint64_t offset = 0;
  std::string path;
  std::string what;
};
Thrown ThrownOf(const Error& e) { return {e.fault(), e.code(), e.offset(), e.path(), e.what()}; }
std::string Text(const Thrown& e) {
  return std::string(name_of(e.fault)) + " code " + Hex(e.code) + " offset " +
         (e.offset == Error::npos ? std::string("npos") : std::to_string(e.offset)) + " path \"" +
         e.path + "\": " + e.what;
}
bool SameError(const Thrown& a, const Thrown& b) {
  return a.fault == b.fault && a.code == b.code && a.offset == b.offset && a.path == b.path;
}

// Where two values differ, as a path of fields ("groups[1].head.text"), or
// empty where they are alike: doubles to the bit, mapped structs field by
// field. The overloads are declared first so that each finds the others.
template <typename T>
std::string Differs(const T& a, const T& b);
template <typename Duration>
std::string Differs(std::chrono::sys_time<Duration> a, std::chrono::sys_time<Duration> b);
template <typename T>
std::string Differs(const std::optional<T>& a, const std::optional<T>& b);
template <typename T>
std::string Differs(const std::vector<T>& a, const std::vector<T>& b);
template <typename Count, typename T>
std::string Differs(const List<Count, T>& a, const List<Count, T>& b);
template <typename... T>
std::string Differs(const std::variant<T...>& a, const std::variant<T...>& b);
template <mapped_record T>
std::string Differs(const T& a, const T& b);

// Dates before the Gregorian calendar's first day do not all come back from
// a write: the day numbers of those days the layer reads (years before 1,
// 29 February of the Julian years the Gregorian calendar has no leap day in)
// are written back as other days. Set to 1 once they do.
#ifndef TSLV_FUZZ_MAPPED_OLD_DATES_ROUND_TRIP
#define TSLV_FUZZ_MAPPED_OLD_DATES_ROUND_TRIP 0
#endif
// Set while a struct read is set against what its write reads back as.
bool comparing_round_trip = false;
template <typename Duration>
std::string Differs(std::chrono::sys_time<Duration> a, std::chrono::sys_time<Duration> b) {
  constexpr std::chrono::sys_days kGregorian{std::chrono::year{1582} / 10 / 15};
  if (!TSLV_FUZZ_MAPPED_OLD_DATES_ROUND_TRIP && comparing_round_trip &&
      (a < kGregorian || b < kGregorian)) {
    return "";
  }
  return a == b ? "" : " (value)";
}
std::string Differs(double a, double b) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  // A double returned by value on 32-bit x86 passes through the x87
  // registers, which make a signalling NaN quiet: NaNs are alike there.
  if (std::isnan(a) && std::isnan(b)) return "";
#endif
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ? "" : " (bits)";
}
template <typename T>
std::string Differs(const T& a, const T& b) {
  return a == b ? "" : " (value)";
}
template <typename T>
std::string Differs(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return a ? " (present, then none)" : " (none, then present)";
  return a ? Differs(*a, *b) : "";
}
template <typename T>
std::string Differs(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) {
    return " (" + std::to_string(a.size()) + " elements, then " + std::to_string(b.size()) + ")";
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string where = Differs(a[i], b[i]);
    if (!where.empty()) return "[" + std::to_string(i) + "]" + where;
  }
  return "";
}
template <typename Count, typename T>
std::string Differs(const List<Count, T>& a, const List<Count, T>& b) {
  return Differs(static_cast<const std::vector<T>&>(a), static_cast<const std::vector<T>&>(b));
}
template <typename... T>
std::string Differs(const std::variant<T...>& a, const std::variant<T...>& b) {
  if (a.index() != b.index()) return " (another type)";
  return std::visit(
      [&](const auto& one) { return Differs(one, std::get<std::decay_t<decltype(one)>>(b)); }, a);
}
template <mapped_record T>
std::string Differs(const T& a, const T& b) {
  std::string where;
  const auto field_differs = [&](const auto& field) {
    const std::string inner = Differs(a.*field.member, b.*field.member);
    if (!inner.empty()) where = std::string(".") + field.name + inner;
    return !inner.empty();
  };
  std::apply([&](const auto&... field) { static_cast<void>((field_differs(field) || ...)); },
             record_traits<T>::fields);
  return where;
}

// One top-level record read: the struct, or the error of its read.
template <typename T>
struct Step {
  std::optional<T> value;
  std::optional<Thrown> error;
};

template <typename T>
std::vector<Step<T>> ReadAll(std::span<const std::uint8_t> data, bool through_component,
                             bool by_records) {
  std::vector<Step<T>> steps;
  const auto fault = [&](const Error& e) { steps.push_back({std::nullopt, ThrownOf(e)}); };
  try {
    Reader reader = through_component ? com::reader(data) : Reader(data);
    if (by_records) {
      for (const T& value : reader.template records<T>()) {
        steps.push_back({value, std::nullopt});
        if (steps.size() == kMostRecords) break;
      }
      return steps;
    }
    while (steps.size() < kMostRecords) {
      const std::optional<Record> record = reader.next();
      if (!record) break;
      try {
        steps.push_back({record->template read<T>(), std::nullopt});
      } catch (const Error& e) {
        fault(e);
      }
    }
  } catch (const Error& e) {
    fault(e);
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, (through_component ? "the component" : "the core")
                          << " threw " << e.what() << ", which is no tslv::Error");
  }
  return steps;
}

// What a writer does with a value read: the reader gives a time of day and
// a date-time's seconds as the data holds them, where the writer refuses a
// time of day outside 0 to 86399 seconds, and a date-time whose day, the
// seconds counted into it, has no 32-bit day number.
enum class Refusal { none, allowed, required };
Refusal Worst(Refusal a, Refusal b) { return a > b ? a : b; }

template <typename T>
Refusal RefusalOf(const T&) {
  return Refusal::none;
}
template <typename Duration>
Refusal RefusalOf(std::chrono::sys_time<Duration> moment);
template <typename T>
Refusal RefusalOf(const std::optional<T>& v);
template <typename T>
Refusal RefusalOf(const std::vector<T>& v);
template <typename Count, typename T>
Refusal RefusalOf(const List<Count, T>& v);
template <typename... T>
Refusal RefusalOf(const std::variant<T...>& v);
template <mapped_record T>
Refusal RefusalOf(const T& value);

Refusal RefusalOf(std::chrono::seconds time) {
  return time.count() < 0 || time.count() >= 86400 ? Refusal::required : Refusal::none;
}
// Day numbers count from 2440588 days before 1970; a margin wider than the
// Julian and Gregorian calendars drift apart over their reach. Before year
// 1, as above, a day read may come back as another, or none.
template <typename Duration>
Refusal RefusalOf(std::chrono::sys_time<Duration> moment) {
  constexpr std::int64_t kReach = (std::int64_t{1} << 31) - (std::int64_t{1} << 20) - 2440588;
  constexpr std::chrono::sys_days kYearOne{std::chrono::year{1} / 1 / 1};
  const auto day = std::chrono::floor<std::chrono::days>(moment);
  const std::int64_t days = day.time_since_epoch().count();
  const bool old = !TSLV_FUZZ_MAPPED_OLD_DATES_ROUND_TRIP && day < kYearOne;
  return old || days < -kReach - 2 * 2440588 || days > kReach ? Refusal::allowed : Refusal::none;
}
template <typename T>
Refusal RefusalOf(const std::optional<T>& v) {
  return v ? RefusalOf(*v) : Refusal::none;
}
template <typename T>
Refusal RefusalOf(const std::vector<T>& v) {
  Refusal worst = Refusal::none;
  for (const T& one : v) worst = Worst(worst, RefusalOf(one));
  return worst;
}
template <typename Count, typename T>
Refusal RefusalOf(const List<Count, T>& v) {
  return RefusalOf(static_cast<const std::vector<T>&>(v));
}
template <typename... T>
Refusal RefusalOf(const std::variant<T...>& v) {
  return std::visit([](const auto& one) { return RefusalOf(one); }, v);
}
template <mapped_record T>
Refusal RefusalOf(const T& value) {
  return std::apply(
      [&](const auto&... field) {
        Refusal worst = Refusal::none;
        ((worst = Worst(worst, RefusalOf(value.*field.member))), ...);
        return worst;
      },
      record_traits<T>::fields);
}

// The struct as one record, by the writer given; none where it is refused,
// as only the values above may be.
template <typename T>
std::optional<std::vector<std::uint8_t>> WriteBack(const T& value, Writer writer, const char* way) {
  const Refusal refusal = RefusalOf(value);
  try {
    writer.write(value);
    FUZZ_CHECK(refusal != Refusal::required, "a time of day outside a day was written " << way);
    return writer.bytes();
  } catch (const Error& e) {
    FUZZ_CHECK(refusal != Refusal::none && e.fault() == Fault::invalid_value,
               "a " << record_traits<T>::name << " read from the data failed to be written " << way
                    << ": " << Text(ThrownOf(e)));
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, "writing " << way << " threw " << e.what() << ", which is no tslv::Error");
  }
  return std::nullopt;
}

template <typename T>
void RoundTrip(const T& value, std::size_t index) {
  const auto bytes = WriteBack(value, Writer(), "on the core");
  const auto through = WriteBack(value, com::writer(), "through the component");
  bool same = bytes == through;
#if defined(__i386__) && !defined(__SSE2_MATH__)
  // A double handed on by value may pass through the x87 registers on one
  // way and not the other, and a signalling NaN turns quiet there: the
  // bytes may differ in that bit alone, so what they read back is compared.
  if (!same && bytes && through) {
    const auto read_back = [](const std::vector<std::uint8_t>& written) {
      Reader reader(written);
      return reader.next()->template read<T>();
    };
    same = Differs(read_back(*bytes), read_back(*through)).empty();
  }
#endif
  FUZZ_CHECK(same, "record " << index << " written back: the core's bytes differ "
                             << "from the component's");
  if (!bytes) return;
  std::optional<T> again;
  try {
    Reader reader(*bytes);
    again = reader.next()->template read<T>();
  } catch (const Error& e) {
    PrintHex("written back", *bytes);
    FUZZ_CHECK(false, "record " << index << " written back reads as " << Text(ThrownOf(e)));
  }
  comparing_round_trip = true;
  const std::string where = Differs(value, *again);
  comparing_round_trip = false;
  if (!where.empty()) PrintHex("written back", *bytes);
  FUZZ_CHECK(where.empty(), "record " << index << " written back reads back otherwise: "
                                      << record_traits<T>::name << where);
}

template <typename T>
void Run(std::span<const std::uint8_t> data, bool by_records) {
  const std::vector<Step<T>> core = ReadAll<T>(data, false, by_records);
  const std::vector<Step<T>> com = ReadAll<T>(data, true, by_records);
  FUZZ_CHECK(core.size() == com.size(),
             "the core read " << core.size() << " records, the component " << com.size());
  for (std::size_t i = 0; i < core.size(); ++i) {
    const Step<T>& a = core[i];
    const Step<T>& b = com[i];
    if (a.error || b.error) {
      FUZZ_CHECK(a.error && b.error && SameError(*a.error, *b.error),
                 "record " << i << ": the core gave "
                           << (a.error ? Text(*a.error) : std::string("a struct"))
                           << "; the component gave "
                           << (b.error ? Text(*b.error) : std::string("a struct")));
      continue;
    }
    const std::string where = Differs(*a.value, *b.value);
    FUZZ_CHECK(where.empty(), "record " << i << ": the ways read different structs, "
                                        << record_traits<T>::name << where);
    RoundTrip(*a.value, i);
  }
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::span<const std::uint8_t> rest = in.Rest();
  const bool by_records = (mode & 8) != 0;
  switch ((mode & 7) % 7) {
    case 0:
      Run<shop::Order>(rest, by_records);
      break;
    case 1:
      Run<shop::Group>(rest, by_records);
      break;
    case 2:
      Run<shop::Item>(rest, by_records);
      break;
    case 3:
      Run<shop::Series>(rest, by_records);
      break;
    case 4:
      Run<shop::Mark>(rest, by_records);
      break;
    case 5:
      Run<shop::Shape>(rest, by_records);
      break;
    default:
      Run<shop::Crate>(rest, by_records);
      break;
  }
  return 0;
}
