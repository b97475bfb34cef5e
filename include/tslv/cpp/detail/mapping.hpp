// Behind <tslv/cpp/mapping.hpp>: the map TSLV_RECORD defines beside a
// struct, and the reads and writes of a mapped struct, field by field.
#ifndef TSLV_CPP_DETAIL_MAPPING_HPP_
#define TSLV_CPP_DETAIL_MAPPING_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <array>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tslv/cpp/error.hpp>
#include <tslv/cpp/reader.hpp>
#include <tslv/cpp/values.hpp>
#include <tslv/cpp/writer.hpp>

namespace tslv {

// Defined in <tslv/cpp/mapping.hpp>; named here only in templates.
struct Compact16;
struct Compact32;
struct Twip;
template <typename Count, typename T>
struct List;
template <typename T>
struct record_traits;

namespace detail {

// The argument by which TSLV_RECORD's function is found: its namespace is
// the struct's, so the function is found wherever the struct was declared.
template <typename T>
struct RecordTag {};

// One field: its name as written in the macro and its member.
template <typename S, typename M>
struct Field {
  using Member = M;
  const char* name;
  M S::*member;
};
template <typename S, typename M>
constexpr Field<S, M> MakeField(const char* name, M S::*member) noexcept {
  return {name, member};
}

// What TSLV_RECORD says of a struct.
template <typename S, typename... Fields>
struct RecordMap {
  const char* name;
  std::uint16_t type;
  std::uint16_t schema;
  std::tuple<Fields...> fields;
};
// S stands in no parameter, so the caller has to name it, while the field types are deduced. With
// no fields the tuple is empty, which the layout check and the reads below allow for.
template <typename S, typename... Fields>
constexpr RecordMap<S, Fields...> MakeRecordMap(const char* name, std::uint16_t type,
                                                std::uint16_t schema, Fields... fields) noexcept {
  return {name, type, schema, std::tuple<Fields...>(fields...)};
}

// The answer for a type is settled where it is first asked, so a struct has to be mapped before
// another struct with a field of it is.
template <typename T>
concept Mapped = requires {
  { record_traits<T>::type } -> std::convertible_to<std::uint16_t>;
  record_traits<T>::fields;
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <typename T>
inline constexpr bool kIsVector = false;
template <typename T, typename A>
inline constexpr bool kIsVector<std::vector<T, A>> = true;
// Only arrays of std::uint8_t count, read and written as one block; an array of another element
// type ends as Kind::unsupported.
template <typename T>
inline constexpr bool kIsByteArray = false;
template <std::size_t N>
inline constexpr bool kIsByteArray<std::array<std::uint8_t, N>> = true;
template <typename T>
inline constexpr bool kIsList = false;
template <typename Count, typename T>
inline constexpr bool kIsList<List<Count, T>> = true;
template <typename T>
inline constexpr bool kIsMixed = false;
// One alternative that is not mapped, std::monostate for instance, makes the whole variant unfit,
// and so does a variant of no types.
template <typename... C>
inline constexpr bool kIsMixed<std::variant<C...>> = sizeof...(C) > 0 && (Mapped<C> && ...);

// The forms a counted list's count is written in, and the most each carries.
template <typename C>
concept CountForm = std::is_same_v<C, std::uint8_t> || std::is_same_v<C, std::int8_t> ||
    std::is_same_v<C, std::int16_t> || std::is_same_v<C, std::uint16_t> ||
    std::is_same_v<C, std::int32_t> || std::is_same_v<C, std::uint32_t> ||
    std::is_same_v<C, Compact16> || std::is_same_v<C, Compact32>;
// A list longer than this is refused before its record is begun. std::uint8_t gives 255 and
// std::int8_t 127; the compact forms are structs, for which std::numeric_limits has no real
// limits, so theirs are written out.
template <typename C>
constexpr std::uint64_t MostCounted() {
  if constexpr (std::is_same_v<C, Compact16>) {
    return 0x7FFF;
  } else if constexpr (std::is_same_v<C, Compact32>) {
    return 0x7FFFFFFF;
  } else {
    return static_cast<std::uint64_t>(std::numeric_limits<C>::max());
  }
}

// One value of the record, as one of the layer's reads gives it.
template <typename T>
concept Value = FixedWidth<T> || std::is_enum_v<T> || std::is_same_v<T, Compact16> ||
    std::is_same_v<T, Compact32> || std::is_same_v<T, Twip> || std::is_same_v<T, Point> ||
    std::is_same_v<T, Size> || std::is_same_v<T, Rect> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::u16string> || std::is_same_v<T, std::u8string> ||
    std::is_same_v<T, std::chrono::sys_days> || std::is_same_v<T, std::chrono::sys_seconds> ||
    std::is_same_v<T, std::chrono::seconds> || kIsByteArray<T>;

// How a member lies in its record.
enum class Kind {
  value,           // one value
  optional_value,  // one value, or none where the record has no bytes left
  values,          // values to the end of the record
  child,           // one nested record
  optional_child,  // one nested record or none
  children,        // every nested record of its type
  mixed_children,  // every nested record of the types of a std::variant
  list,            // a count, then that many values
  record_list,     // a count, then that many nested records, where the count is
  // What KindOf gives for the types left over; CheckLayout turns it into a compile error.
  unsupported,
};
// Sorts a member by its type alone, one level deep: std::vector<std::uint8_t> is values,
// std::optional<Rect> is optional_value, and an optional of a vector is unsupported, since a
// vector is neither a Value nor Mapped. The order of the tests matters only for a type that would
// pass two of them, where the earlier one wins.
template <typename M>
constexpr Kind KindOf() {
  if constexpr (Value<M>) {
    return Kind::value;
  } else if constexpr (Mapped<M>) {
    return Kind::child;
  } else if constexpr (kIsOptional<M>) {
    using V = typename M::value_type;
    return Value<V> ? Kind::optional_value : Mapped<V> ? Kind::optional_child : Kind::unsupported;
  } else if constexpr (kIsList<M>) {
    using V = typename M::value_type;
    // The count's form is judged before the items, so a list with an unfit count is unsupported
    // whatever it holds.
    if constexpr (!CountForm<typename M::count_type>) return Kind::unsupported;
    return Value<V> ? Kind::list : Mapped<V> ? Kind::record_list : Kind::unsupported;
  } else if constexpr (kIsVector<M>) {
    using V = typename M::value_type;
    return Value<V>      ? Kind::values
           : Mapped<V>   ? Kind::children
           : kIsMixed<V> ? Kind::mixed_children
                         : Kind::unsupported;
  } else {
    return Kind::unsupported;
  }
}
template <typename F>
inline constexpr Kind kKindOf = KindOf<typename F::Member>();
// Nested records after the values, each to the first field that takes it;
// a list of records lies where its field is, as a value does.
constexpr bool IsChild(Kind kind) {
  return kind == Kind::child || kind == Kind::optional_child || kind == Kind::children ||
         kind == Kind::mixed_children;
}

// What breaks the rules of a layout the reads can take apart again.
struct LayoutFaults {
  bool unsupported = false;
  bool value_after_values = false;       // a value field after values to the end
  bool required_after_optional = false;  // a plain value field after an optional one
  bool open_end_with_children = false;   // an optional value or values, and nested records
};
// Goes through the fields once in declaration order, with three flags that remember what came
// before. For an std::optional<std::int32_t> followed by an std::int32_t, the first sets optional
// and the second, being required, sets required_after_optional.
template <typename Fields, std::size_t... I>
constexpr LayoutFaults FaultsOfFields(std::index_sequence<I...>) {
  // One more at the end, for a record of no fields.
  const Kind kinds[] = {kKindOf<std::tuple_element_t<I, Fields>>..., Kind::value};
  LayoutFaults faults;
  bool optional = false;
  bool values = false;
  bool children = false;
  for (std::size_t i = 0; i < sizeof...(I); ++i) {
    const Kind kind = kinds[i];
    faults.unsupported = faults.unsupported || kind == Kind::unsupported;
    children = children || IsChild(kind);
    // Child fields stay out of the order rules, because they are written after the values wherever
    // they are declared.
    if (IsChild(kind) || kind == Kind::unsupported) continue;
    // The flags still describe the earlier fields here and are updated below, so a vector of
    // values does not count as following itself.
    faults.value_after_values = faults.value_after_values || values;
    // A vector of values is not required and may follow an optional; whether the optional is then
    // filled can only be checked at run time, in CheckAbsences.
    const bool required = kind == Kind::value || kind == Kind::list || kind == Kind::record_list;
    faults.required_after_optional = faults.required_after_optional || (required && optional);
    optional = optional || kind == Kind::optional_value;
    values = values || kind == Kind::values;
  }
  // Judged after the loop, since the nested record may be declared before or after the field with
  // the open end.
  faults.open_end_with_children = (optional || values) && children;
  return faults;
}
template <typename T>
constexpr LayoutFaults FaultsOf() {
  using Fields = std::remove_cvref_t<decltype(record_traits<T>::fields)>;
  return FaultsOfFields<Fields>(std::make_index_sequence<std::tuple_size_v<Fields>>());
}
// Each rule its own assertion, so that the compiler names the one broken.
template <typename T>
consteval bool CheckLayout() {
  constexpr LayoutFaults faults = FaultsOf<T>();
  static_assert(!faults.unsupported,
                "TSLV_RECORD: a field is none of the mapped kinds: a fixed-width number, an "
                "enumeration, tslv::Compact16, tslv::Compact32, tslv::Twip, tslv::Point, "
                "tslv::Size, tslv::Rect, std::string, std::u16string, std::u8string, "
                "std::chrono::sys_days, sys_seconds or seconds, std::array<std::uint8_t, N>, a "
                "struct mapped before it, std::optional or std::vector of one of these, "
                "std::vector of a std::variant of mapped structs, or tslv::List<Count, T> of "
                "one of these, Count an integer of fixed width, tslv::Compact16 or Compact32");
  static_assert(!faults.value_after_values,
                "TSLV_RECORD: a std::vector of values is the last value field");
  static_assert(!faults.required_after_optional,
                "TSLV_RECORD: no value field without std::optional follows one with it");
  static_assert(!faults.open_end_with_children,
                "TSLV_RECORD: a record with nested records has no std::optional or std::vector "
                "value field, whose end could not be told from the first nested record");
  return true;
}
// Read and Write name this variable, so the assertions run when a struct is first read or written,
// and once for each type.
template <typename T>
inline constexpr bool kLayoutChecked = CheckLayout<T>();

// The same error, naming the field it arose in.
TSLV_CPP_COLD [[noreturn]] inline void RethrowInField(const Error& error, const char* field,
                                                      const char* record) {
  // what() is the text given followed by where; take where off, add the field, and compose again.
  const std::string where =
      Error(error.fault(), error.code(), {}, error.offset(), error.path()).what();
  // A view into the text of the error being handled, which lives until the new string has been
  // built from it.
  std::string_view text = error.what();
  // Where the text does not end as expected it is kept whole rather than cut at a guess.
  if (text.ends_with(where)) text.remove_suffix(where.size());
  // Every level of nesting adds its own words, innermost first: a fault in x of A, itself field a
  // of B, ends in "in field x of A in field a of B". Fault, code, offset and path stay those of
  // the first error.
  throw Error(error.fault(), error.code(),
              std::string(text) + " in field " + field + " of " + record, error.offset(),
              error.path());
}

// One branch is compiled for a type, chosen from the same list as the Value concept. Reading moves
// the record's position on, so the order of the calls has to be the order of the values on the
// wire.
template <typename T>
T ReadValue(const Record& record) {
  if constexpr (FixedWidth<T>) {
    return record.read<T>();
  } else if constexpr (std::is_enum_v<T>) {
    // The number is cast as it comes, without a comparison with the enumerators, so the member may
    // hold a value that none of them names.
    return static_cast<T>(record.read_enum());
  } else if constexpr (std::is_same_v<T, Compact16>) {
    return T{record.read_compact16()};
  } else if constexpr (std::is_same_v<T, Compact32>) {
    return T{record.read_compact32()};
  } else if constexpr (std::is_same_v<T, Twip>) {
    return T{record.read_twip()};
  } else if constexpr (std::is_same_v<T, Point>) {
    return record.read_point();
  } else if constexpr (std::is_same_v<T, Size>) {
    return record.read_size();
  } else if constexpr (std::is_same_v<T, Rect>) {
    return record.read_rect();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return record.read_utf8();
  } else if constexpr (std::is_same_v<T, std::u16string>) {
    return record.read_string();
  } else if constexpr (std::is_same_v<T, std::u8string>) {
    return record.read_u8string();
  } else if constexpr (std::is_same_v<T, std::chrono::sys_days>) {
    return record.read_date();
  } else if constexpr (std::is_same_v<T, std::chrono::sys_seconds>) {
    return record.read_date_time();
  } else if constexpr (kIsByteArray<T>) {
    T bytes;
    record.read_block(bytes);
    return bytes;
  } else {
    // A type added to Value without a branch of its own stops here at compile time instead of
    // being read as a time.
    static_assert(std::is_same_v<T, std::chrono::seconds>);
    return record.read_time();
  }
}

// The counterpart of ReadValue: a type's branch here must write the form its branch there reads,
// so the two change together. Writes is a template parameter because a record scope is what the
// mapping passes in.
template <typename Writes, typename T>
void WriteValue(Writes& out, const T& value) {
  if constexpr (FixedWidth<T>) {
    out.write(value);
  } else if constexpr (std::is_enum_v<T>) {
    out.write_enum(static_cast<int>(value));
  } else if constexpr (std::is_same_v<T, Compact16>) {
    out.write_compact16(value.value);
  } else if constexpr (std::is_same_v<T, Compact32>) {
    out.write_compact32(value.value);
  } else if constexpr (std::is_same_v<T, Twip>) {
    out.write_twip(value.value);
  } else if constexpr (std::is_same_v<T, Point>) {
    out.write_point(value);
  } else if constexpr (std::is_same_v<T, Size>) {
    out.write_size(value);
  } else if constexpr (std::is_same_v<T, Rect>) {
    out.write_rect(value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::u8string>) {
    out.write_utf8(value);
  } else if constexpr (std::is_same_v<T, std::u16string>) {
    out.write_string(value);
  } else if constexpr (std::is_same_v<T, std::chrono::sys_days>) {
    out.write_date(value);
  } else if constexpr (std::is_same_v<T, std::chrono::sys_seconds>) {
    out.write_date_time(value);
  } else if constexpr (kIsByteArray<T>) {
    out.write_block(value);
  } else {
    // Guards the last branch as in ReadValue, so that a new value type cannot slip through as
    // seconds.
    static_assert(std::is_same_v<T, std::chrono::seconds>);
    out.write_time(value);
  }
}

// Values to the end of the record. Fixed widths are read a piece at a
// time, so that a length that lies is found before much is allocated, and
// a partial last value is the fault it is.
template <typename T>
void ReadValues(const Record& record, std::vector<T>& values) {
  // Whatever the vector held before goes, so the result is the record's values alone.
  values.clear();
  if constexpr (FixedWidth<T>) {
    constexpr std::uint64_t kPiece = 4096;
    // The bytes left are asked for again after every piece, so the loop ends when the record is
    // used up.
    for (std::uint64_t left = record.remaining(); left > 0; left = record.remaining()) {
      // Rounded up on purpose. With 10 bytes left and values of 4 this asks for 3, and the read of
      // the third meets the record's end; rounding down would leave 2 bytes behind without a word.
      const std::uint64_t whole = (left + sizeof(T) - 1) / sizeof(T);
      // At most 4096 values are allocated ahead of their read: 10000 values come as 4096, 4096 and
      // 1808.
      const auto count = static_cast<std::size_t>(whole < kPiece ? whole : kPiece);
      const std::size_t filled = values.size();
      values.resize(filled + count);
      record.read(std::span<T>(values.data() + filled, count));
    }
  } else {
    while (!record.at_end()) values.push_back(ReadValue<T>(record));
  }
}

// The mapped struct of a child field.
template <typename M>
struct ChildOf {
  using type = M;
};
template <typename C>
struct ChildOf<std::optional<C>> {
  using type = C;
};
template <typename C, typename A>
struct ChildOf<std::vector<C, A>> {
  using type = C;
};

// Type and schema must both match; a record of the right type in another schema counts as a
// stranger.
template <typename T>
bool Takes(const Record& record) noexcept {
  return record.type() == record_traits<T>::type && record.schema() == record_traits<T>::schema;
}

// Calls `step` with each index of a sequence, as a std::integral_constant.
template <typename Step, std::size_t... I>
constexpr void EachIndex(Step&& step, std::index_sequence<I...>) {
  (step(std::integral_constant<std::size_t, I>()), ...);
}
// The same up to the first step that gives true; whether one did.
template <typename Step, std::size_t... I>
constexpr bool AnyIndex(Step&& step, std::index_sequence<I...>) {
  // The fold stops at the first true, so later fields are not offered a record that is already
  // taken. For an empty sequence it gives false.
  return (step(std::integral_constant<std::size_t, I>()) || ...);
}

// The reads and writes of a struct TSLV_RECORD maps.
template <typename T>
struct Mapping {
  static_assert(Mapped<T>,
                "T is one of std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, "
                "std::int32_t, std::uint32_t and double, or a struct mapped with TSLV_RECORD");
  using Traits = record_traits<T>;
  using Fields = std::remove_cvref_t<decltype(Traits::fields)>;
  static constexpr std::size_t kCount = std::tuple_size_v<Fields>;
  template <std::size_t I>
  using FieldAt = std::tuple_element_t<I, Fields>;

  using Indices = std::make_index_sequence<kCount>;

  // Settled at compile time and chooses between the two endings of Read. A list of records does
  // not count, as it is read among the values.
  static constexpr bool kHasChildren =
      AnyIndex([](auto i) { return IsChild(kKindOf<FieldAt<i()>>); }, Indices());

  // Reads in the order of the wire: first the value fields as declared, then the nested records,
  // which are matched to fields by type. Nested structs come back through here with the same
  // unmapped setting, so refusing reaches down to every level that is read.
  static T Read(const Record& record, Unmapped unmapped) {
    static_assert(kLayoutChecked<T>);
    static_assert(std::is_default_constructible_v<T>, "a mapped struct is read into a new one");
    // The mapping's own calls have asked Takes already; this catches a caller who reads a record
    // as the wrong struct.
    if (!Takes<T>(record)) [[unlikely]]
      WrongRecord(record);
    // Value-initialised, so a member that finds nothing in the record, such as an optional child,
    // keeps its default.
    T value{};
    EachIndex([&](auto i) { ReadValueField<i()>(record, value, unmapped); }, Indices());
    if constexpr (kHasChildren) {
      ReadChildren(record, value, unmapped);
    } else if (unmapped == Unmapped::refuse) {
      // No field here takes nested records outside a list, so the first one still left is enough
      // to refuse. Without refuse they stay where they are, unread.
      if (std::optional<Record> child = record.child()) RefuseUnmapped(*child);
    }
    return value;
  }

  // Into a new record in `parent`, a writer or a record scope.
  template <typename Parent>
  static void Write(Parent& parent, const T& value) {
    static_assert(kLayoutChecked<T>);
    // Covers this struct's own fields. A nested struct is checked when its turn comes, by which
    // time the outer record is already open.
    CheckAbsences(value);
    {
      // The inner braces end the scope, and with it the record, before the kept failure is asked
      // for.
      auto scope = parent.record(Traits::type, Traits::schema);
      // Two passes, because values go before nested records whatever the order of the members:
      // with a child declared before an integer, the integer is still written first.
      EachIndex([&](auto i) { WriteValueField<i()>(scope, value); }, Indices());
      EachIndex([&](auto i) { WriteChildField<i()>(scope, value); }, Indices());
    }  // ended as a scope's end ends it, inline, keeping a failure...
    parent.state().ThrowKept();  // ...which is this write's
  }

  // A top-level record of another type where the loop refuses others.
  TSLV_CPP_COLD [[noreturn]] static void RefuseTopLevel(const Record& record) {
    throw Error(Fault::invalid_value,
                "a record of type " + std::to_string(record.type()) + " and schema " +
                    std::to_string(record.schema()) + " where the records read are " +
                    Traits::name + " (type " + std::to_string(Traits::type) + ", schema " +
                    std::to_string(Traits::schema) + ")",
                record.offset(), record.path());
  }

 private:
  template <std::size_t I>
  static void ReadValueField(const Record& record, T& value, Unmapped unmapped) {
    constexpr Kind kind = kKindOf<FieldAt<I>>;
    // For a child field the body is compiled away, so Read can pass every index through here.
    if constexpr (!IsChild(kind)) {
      constexpr auto field = std::get<I>(Traits::fields);
      auto& member = value.*field.member;
      using M = typename FieldAt<I>::Member;
      try {
        if constexpr (kind == Kind::value) {
          member = ReadValue<M>(record);
        } else if constexpr (kind == Kind::optional_value) {
          // Absence shows only as the end of the record. If bytes are left they are read as the
          // value, so a value cut short is an error and not an absence.
          if (record.at_end()) {
            member.reset();
          } else {
            member = ReadValue<typename M::value_type>(record);
          }
        } else if constexpr (kind == Kind::list || kind == Kind::record_list) {
          ReadList(record, member, unmapped);
        } else {
          ReadValues(record, member);
        }
      } catch (const Error& error) {
        // Does not return, so a failure in one field ends the read of the whole struct.
        RethrowInField(error, field.name, Traits::name);
      }
    }
  }

  // Each nested record goes to the first field of its type that still takes one.
  static void ReadChildren(const Record& record, T& value, Unmapped unmapped) {
    // One flag for each field, all false at first. This function is compiled only for a struct
    // with a child field, so the array is never of size 0.
    bool filled[kCount] = {};
    for (const Record& child : record.children()) {
      // With fields A first and std::vector<A> rest, three records of that type go one to first
      // and two to rest. Declared the other way round, the vector would take all three and first
      // would be reported missing.
      const bool taken =
          AnyIndex([&](auto i) { return ReadChildField<i()>(child, value, filled[i()], unmapped); },
                   Indices());
      // Where strangers are not refused, the record is passed over and the loop goes on.
      if (!taken && unmapped == Unmapped::refuse) [[unlikely]]
        RefuseUnmapped(child);
    }
    // Only after the loop, since nested records of different types may come in any order.
    EachIndex([&](auto i) { CheckPresent<i()>(record, filled[i()]); }, Indices());
  }

  // True where the field took the record.
  template <std::size_t I>
  static bool ReadChildField(const Record& child, T& value, bool& filled, Unmapped unmapped) {
    constexpr Kind kind = kKindOf<FieldAt<I>>;
    if constexpr (kind == Kind::mixed_children) {
      constexpr auto field = std::get<I>(Traits::fields);
      try {
        // Leaves filled alone: a vector of variants takes any number of records, and CheckPresent
        // does not ask about this kind.
        return ReadAlternative(child, value.*field.member, unmapped);
      } catch (const Error& error) {
        RethrowInField(error, field.name, Traits::name);
      }
    } else if constexpr (IsChild(kind)) {
      using M = typename FieldAt<I>::Member;
      using C = typename ChildOf<M>::type;
      // A single child, optional or not, takes one record and then lets the next of its type pass
      // on to a later field; a vector ignores the flag and keeps taking.
      if (!Takes<C>(child) || (filled && kind != Kind::children)) return false;
      constexpr auto field = std::get<I>(Traits::fields);
      auto& member = value.*field.member;
      try {
        if constexpr (kind == Kind::children) {
          member.push_back(Mapping<C>::Read(child, unmapped));
        } else {
          member = Mapping<C>::Read(child, unmapped);
        }
      } catch (const Error& error) {
        RethrowInField(error, field.name, Traits::name);
      }
      // Set once the read has succeeded, and looked at when the next record of this type is
      // offered.
      filled = true;
      return true;
    } else {
      return false;
    }
  }

  // The first type of the variant the record is of; false where none is.
  template <typename... C>
  static bool ReadAlternative(const Record& child, std::vector<std::variant<C...>>& member,
                              Unmapped unmapped) {
    // Takes the alternatives in the variant's order and stops at the first match, the true after
    // the comma saying that the record was taken. Building by type needs each type to stand in the
    // variant once. Of two alternatives with the same type and schema, the second would not be
    // reached.
    return (
        (Takes<C>(child) &&
         (member.emplace_back(std::in_place_type<C>, Mapping<C>::Read(child, unmapped)), true)) ||
        ...);
  }

  // A count, then that many values, or nested records that lie right here.
  // Nothing is reserved from the count, which the data may lie about.
  template <typename Count, typename V>
  static void ReadList(const Record& record, List<Count, V>& list, Unmapped unmapped) {
    // Where the count itself lies, noted before reading moves past it, for the error about a
    // negative count. A record ending at 120 with 20 bytes left gives 100.
    const std::uint64_t at = record.end_offset() - record.remaining();
    const Count count = ReadValue<Count>(record);
    std::int64_t items = 0;
    // The compact counts are structs with the number in value; the others are plain integers. 64
    // signed bits hold both the largest std::uint32_t and a negative count.
    if constexpr (std::is_class_v<Count>) {
      items = count.value;
    } else {
      items = count;
    }
    if (items < 0) [[unlikely]]
      NegativeCount(record, at, items);
    // Done after the count is known to be good; from here the list grows one item at a time.
    list.clear();
    for (std::int64_t i = 0; i < items; ++i) {
      if constexpr (Mapped<V>) {
        const std::optional<Record> child = record.child();
        // The record ran out before the count did; i is the number of items already read.
        if (!child) [[unlikely]]
          ListCut(record, i, items);
        // Refused whatever the unmapped setting, because the count promises records of this type
        // and passing one over would throw the list out of step.
        if (!Takes<V>(*child)) [[unlikely]]
          RefuseUnmapped(*child);
        list.push_back(Mapping<V>::Read(*child, unmapped));
        // Moves the outer record past this item, so that the next item, or the value field after
        // the list, is read from the right place.
        child->skip();
      } else {
        list.push_back(ReadValue<V>(record));
      }
    }
  }

  template <std::size_t I>
  static void CheckPresent(const Record& record, bool filled) {
    // Only a plain child has to be there. An optional one stays empty, and the vectors may hold
    // nothing.
    if constexpr (kKindOf<FieldAt<I>> == Kind::child) {
      if (!filled) [[unlikely]]
        MissingChild(record, std::get<I>(Traits::fields).name,
                     record_traits<typename FieldAt<I>::Member>::type);
    }
  }

  template <std::size_t I, typename Scope>
  static void WriteValueField(Scope& scope, const T& value) {
    constexpr Kind kind = kKindOf<FieldAt<I>>;
    if constexpr (!IsChild(kind)) {
      constexpr auto field = std::get<I>(Traits::fields);
      const auto& member = value.*field.member;
      try {
        if constexpr (kind == Kind::value) {
          WriteValue(scope, member);
        } else if constexpr (kind == Kind::optional_value) {
          // Nothing marks an absent value on the wire; the reader knows it from the record's end.
          // CheckAbsences has made sure that no later field holds a value.
          if (member) WriteValue(scope, *member);
        } else if constexpr (kind == Kind::list || kind == Kind::record_list) {
          using Count = typename FieldAt<I>::Member::count_type;
          using V = typename FieldAt<I>::Member::value_type;
          // The cast loses nothing, because CheckAbsences has refused a size above what the count
          // carries. Without that, 300 items under an std::uint8_t count would be written as 44.
          if constexpr (std::is_class_v<Count>) {
            WriteValue(scope, Count{static_cast<decltype(Count::value)>(member.size())});
          } else {
            WriteValue(scope, static_cast<Count>(member.size()));
          }
          // The items follow their count at once, nested records too, which is where ReadList
          // looks for them.
          for (const V& one : member) {
            if constexpr (Mapped<V>) {
              Mapping<V>::Write(scope, one);
            } else {
              WriteValue(scope, one);
            }
          }
        } else if constexpr (FixedWidth<typename FieldAt<I>::Member::value_type>) {
          // Fixed widths go out in one call for the whole vector; other values are written one by
          // one below.
          scope.write(std::span(member));
        } else {
          for (const auto& one : member) WriteValue(scope, one);
        }
      } catch (const Error& error) {
        RethrowInField(error, field.name, Traits::name);
      }
    }
  }

  template <std::size_t I, typename Scope>
  static void WriteChildField(Scope& scope, const T& value) {
    constexpr Kind kind = kKindOf<FieldAt<I>>;
    if constexpr (IsChild(kind)) {
      constexpr auto field = std::get<I>(Traits::fields);
      const auto& member = value.*field.member;
      using M = typename FieldAt<I>::Member;
      try {
        if constexpr (kind == Kind::child) {
          Mapping<M>::Write(scope, member);
        } else if constexpr (kind == Kind::optional_child) {
          // An empty optional writes no record, and reading leaves the member empty again.
          if (member) Mapping<typename M::value_type>::Write(scope, *member);
        } else if constexpr (kind == Kind::mixed_children) {
          for (const auto& one : member) {
            // The alternative held decides which mapping writes it. Records go out in the vector's
            // order, so different types may alternate and come back in the same order where no
            // other field takes them.
            std::visit(
                [&](const auto& alternative) {
                  Mapping<std::remove_cvref_t<decltype(alternative)>>::Write(scope, alternative);
                },
                one);
          }
        } else {
          for (const auto& one : member) Mapping<typename M::value_type>::Write(scope, one);
        }
      } catch (const Error& error) {
        RethrowInField(error, field.name, Traits::name);
      }
    }
  }

  // A value after one left out would be read in its place: refused before
  // the record is begun.
  static void CheckAbsences(const T& value) {
    // The first field found without a value, carried from field to field; null while all so far
    // held one.
    const char* absent = nullptr;
    EachIndex([&](auto i) { CheckAbsence<i()>(value, absent); }, Indices());
  }
  template <std::size_t I>
  static void CheckAbsence(const T& value, const char*& absent) {
    constexpr Kind kind = kKindOf<FieldAt<I>>;
    if constexpr (kind == Kind::list || kind == Kind::record_list) {
      constexpr auto field = std::get<I>(Traits::fields);
      constexpr std::uint64_t kMost = MostCounted<typename FieldAt<I>::Member::count_type>();
      const std::size_t size = (value.*field.member).size();
      // Checked here and not at the write, so that too long a list is refused before its record is
      // opened.
      if (size > kMost) [[unlikely]]
        TooManyItems(field.name, size, kMost);
    }
    if constexpr (kind == Kind::optional_value || kind == Kind::values) {
      constexpr auto field = std::get<I>(Traits::fields);
      const auto& member = value.*field.member;
      bool empty = false;
      // Required values need no branch, since CheckLayout has already ruled out one that follows
      // an optional.
      if constexpr (kind == Kind::optional_value) {
        empty = !member.has_value();
      } else {
        empty = member.empty();
      }
      // For optionals a, b and c with only b empty, absent is b when c is reached, and c is
      // refused: written, it would be read back as b. With b and c both empty there is nothing to
      // refuse.
      if (!empty && absent != nullptr) [[unlikely]]
        ValueAfterAbsence(field.name, absent);
      // Keeps the earliest gap, so with a and b both empty and c filled the error names a.
      if (empty && absent == nullptr) absent = field.name;
    }
  }

  // Misuse, because the caller chose the struct; RefuseTopLevel and RefuseUnmapped report
  // invalid_value, as there the data holds the unexpected record.
  TSLV_CPP_COLD [[noreturn]] static void WrongRecord(const Record& record) {
    throw Error(Fault::misuse,
                "a record of type " + std::to_string(record.type()) + " and schema " +
                    std::to_string(record.schema()) + " read as " + Traits::name + " (type " +
                    std::to_string(Traits::type) + ", schema " + std::to_string(Traits::schema) +
                    ")",
                record.offset(), record.path());
  }
  TSLV_CPP_COLD [[noreturn]] static void MissingChild(const Record& record, const char* field,
                                                      std::uint16_t type) {
    // Placed at the record's end, since the whole record was searched and no single spot in it is
    // at fault.
    throw Error(Fault::read_past_record,
                std::string("no nested record of type ") + std::to_string(type) + " for field " +
                    field + " of " + Traits::name,
                record.end_offset(), record.path());
  }
  TSLV_CPP_COLD [[noreturn]] static void RefuseUnmapped(const Record& child) {
    // The offset and path are those of the stranger and not of the record around it.
    throw Error(Fault::invalid_value,
                "a record of type " + std::to_string(child.type()) + " and schema " +
                    std::to_string(child.schema()) + " that no field of " + Traits::name + " takes",
                child.offset(), child.path());
  }
  TSLV_CPP_COLD [[noreturn]] static void NegativeCount(const Record& record, std::uint64_t at,
                                                       std::int64_t items) {
    throw Error(Fault::invalid_value,
                "a list's count of " + std::to_string(items) + " in " + Traits::name, at,
                record.path());
  }
  TSLV_CPP_COLD [[noreturn]] static void ListCut(const Record& record, std::int64_t read,
                                                 std::int64_t items) {
    // Points to where reading stands, the place at which the next item should have begun.
    throw Error(Fault::read_past_record,
                "a list of " + std::to_string(items) + " records in " + Traits::name +
                    " ends after " + std::to_string(read),
                record.end_offset() - record.remaining(), record.path());
  }
  TSLV_CPP_COLD [[noreturn]] static void TooManyItems(const char* field, std::size_t size,
                                                      std::uint64_t most) {
    // Carries no offset or path: the fault lies in the struct to be written, and its record has
    // not been begun.
    throw Error(Fault::invalid_value, "field " + std::string(field) + " of " + Traits::name +
                                          " holds " + std::to_string(size) +
                                          " items; its count carries at most " +
                                          std::to_string(most));
  }
  TSLV_CPP_COLD [[noreturn]] static void ValueAfterAbsence(const char* field, const char* absent) {
    throw Error(Fault::invalid_value, std::string("field ") + field + " of " + Traits::name +
                                          " holds a value after field " + absent +
                                          ", which holds none");
  }
};

// The top-level records of a mapped type, each read as the loop reaches it.
template <typename T>
class MappedIterator {
 public:
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::input_iterator_tag;

  // Not to be used at the end, where current_ is empty. The reference is to the iterator's own
  // struct, which the next step replaces, so copy what has to outlast it.
  const T& operator*() const noexcept { return *current_; }
  const T* operator->() const noexcept { return &*current_; }
  MappedIterator& operator++() {
    Advance();
    return *this;
  }
  // Returns nothing, as an input iterator may, which spares a copy of the struct just left.
  void operator++(int) { Advance(); }
  friend bool operator==(const MappedIterator& it, std::default_sentinel_t) noexcept {
    // An empty current_ is the end; Find empties it when the records run out.
    return !it.current_;
  }

 private:
  // The constructor is private, so an iterator starts only from a MappedRecords.
  template <typename>
  friend class MappedRecords;
  MappedIterator(RecordIterator records, Unmapped unmapped)
      : records_(std::move(records)), unmapped_(unmapped) {
    // The first struct is read already here, so begin() can throw what a read throws.
    Find();
  }
  void Advance() {
    // Steps off the record just read; Find looks at the present one first and would otherwise read
    // it again.
    ++records_;
    Find();
  }
  void Find() {
    // Ends either with a struct in current_ and records_ standing at its record, or with both at
    // their end. Records of another type or schema are stepped over unless they are to be refused.
    for (; records_ != std::default_sentinel; ++records_) {
      if (Takes<T>(*records_)) {
        current_ = Mapping<T>::Read(*records_, unmapped_);
        return;
      }
      if (unmapped_ == Unmapped::refuse) [[unlikely]]
        Mapping<T>::RefuseTopLevel(*records_);
    }
    current_.reset();
  }

  RecordIterator records_;
  Unmapped unmapped_;
  // The struct read from the record at which records_ stands.
  std::optional<T> current_;
};

// What a loop over a reader's records of one mapped type runs on. It holds the plain records and
// the setting for strangers, and no struct is read before begin(). Only the Reader, as a friend,
// can make one from a record range.
template <typename T>
class MappedRecords {
 public:
  MappedIterator<T> begin() const { return MappedIterator<T>(records_.begin(), unmapped_); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  friend class ::tslv::Reader;
  MappedRecords(RecordRange records, Unmapped unmapped)
      : records_(std::move(records)), unmapped_(unmapped) {}
  RecordRange records_;
  Unmapped unmapped_;
};

}  // namespace detail
}  // namespace tslv

// TSLV_DETAIL_FIELDS(S, a, b, ...) is ", MakeField("a", &S::a), ...": a
// step per field, each rescan of TSLV_DETAIL_EXPAND taking one more; there
// are 85 of them, of which the macros promise 64.
#define TSLV_DETAIL_PARENS ()
// Four calls nested at each of three levels: 64 scans from the innermost, 16 and 4 from the middle
// ones and 1 here make the 85.
#define TSLV_DETAIL_EXPAND(...) \
  TSLV_DETAIL_EXPAND3(TSLV_DETAIL_EXPAND3(TSLV_DETAIL_EXPAND3(TSLV_DETAIL_EXPAND3(__VA_ARGS__))))
#define TSLV_DETAIL_EXPAND3(...) \
  TSLV_DETAIL_EXPAND2(TSLV_DETAIL_EXPAND2(TSLV_DETAIL_EXPAND2(TSLV_DETAIL_EXPAND2(__VA_ARGS__))))
#define TSLV_DETAIL_EXPAND2(...) \
  TSLV_DETAIL_EXPAND1(TSLV_DETAIL_EXPAND1(TSLV_DETAIL_EXPAND1(TSLV_DETAIL_EXPAND1(__VA_ARGS__))))
#define TSLV_DETAIL_EXPAND1(...) __VA_ARGS__
// With no members this leaves nothing at all, so a struct without fields is possible. The comma
// before a field comes from its own step, not from here.
#define TSLV_DETAIL_FIELDS(S, ...) \
  __VA_OPT__(TSLV_DETAIL_EXPAND(TSLV_DETAIL_FIELDS_STEP(S, __VA_ARGS__)))
// Writes one field and leaves the rest for the next scan. For a and b, the first step gives the
// field for a, then TSLV_DETAIL_FIELDS_AGAIN () (S, b); the next scan turns that into a step for
// b, where __VA_OPT__ is empty and the chain ends. The parentheses come from a macro so that the
// call is not complete during the scan that made it, when the preprocessor would not expand the
// step again.
#define TSLV_DETAIL_FIELDS_STEP(S, member, ...)    \
  , ::tslv::detail::MakeField(#member, &S::member) \
        __VA_OPT__(TSLV_DETAIL_FIELDS_AGAIN TSLV_DETAIL_PARENS(S, __VA_ARGS__))
// Gives the step's name only on a later scan; named directly inside its own expansion, the step
// would be barred from expanding for good.
#define TSLV_DETAIL_FIELDS_AGAIN() TSLV_DETAIL_FIELDS_STEP

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_MAPPING_HPP_
