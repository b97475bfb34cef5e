// Plain structs as records: said once beside the struct, which fields its
// record holds in order, and the struct is read and written whole.
//
//   struct Phone { PhoneKind kind; std::string number; };
//   TSLV_RECORD(Phone, 3, kind, number);
//   struct Contact { std::string name; std::chrono::sys_days birthday; std::vector<Phone> phones;
//   }; TSLV_RECORD(Contact, 2, name, birthday, phones);
//
//   writer.write(contact);                       // a record of type 2, its phones nested
//   for (const Contact& c : reader.records<Contact>()) { ... }
//   Contact one = record.read<Contact>();
//
// Value fields are written in their order, then nested records in theirs.
// A fault while reading or writing a field is the tslv::Error it was, with
// the field named in what(): "... in field birthday of Contact".
#ifndef TSLV_CPP_MAPPING_HPP_
#define TSLV_CPP_MAPPING_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstdint>
#include <vector>

#include <tslv/cpp/detail/mapping.hpp>
#include <tslv/cpp/reader.hpp>
#include <tslv/cpp/values.hpp>
#include <tslv/cpp/writer.hpp>

namespace tslv {

// Numbers of the fields a record holds in a form of its own, where the
// plain number would be read and written at its fixed width.
/// A number in the 8/16 compact form, 0 to 32767.
struct Compact16 {
  std::uint16_t value = 0;  ///< the number
  /// By value.
  bool operator==(const Compact16&) const = default;
};
/// A number in the 16/32 compact form, 0 to 2147483647.
struct Compact32 {
  std::uint32_t value = 0;  ///< the number
  /// By value.
  bool operator==(const Compact32&) const = default;
};
/// A twip, never negative, in the 16/32 compact form.
struct Twip {
  std::int32_t value = 0;  ///< the twips
  /// By value.
  bool operator==(const Twip&) const = default;
};

/// A counted list: a value of `Count` (a fixed-width integer,
/// tslv::Compact16 or tslv::Compact32) giving how many items follow, then
/// the items: values, or the records of a mapped struct, which lie right
/// after the count rather than after the record's values.
template <typename Count, typename T>
struct List : std::vector<T> {
  using count_type = Count;  ///< the form of the count
  using std::vector<T>::vector;
};

/// What the record of a mapped struct holds, as TSLV_RECORD says it: for
/// a struct it has not mapped, nothing.
template <typename T>
struct record_traits {};

/// The traits of a struct TSLV_RECORD maps, from the function the macro
/// defines in the struct's namespace.
template <typename T>
requires requires { tslv_record_map(detail::RecordTag<T>{}); }
struct record_traits<T> {
  /// All TSLV_RECORD says.
  static constexpr auto map = tslv_record_map(detail::RecordTag<T>{});
  /// The struct's name as the macro spells it, for errors.
  static constexpr const char* name = map.name;
  /// The record type.
  static constexpr std::uint16_t type = map.type;
  /// Its schema.
  static constexpr std::uint16_t schema = map.schema;
  /// The fields in order, each its name and member pointer.
  static constexpr auto fields = map.fields;
};

/// A struct TSLV_RECORD maps: record.read<T>(), reader.records<T>() and
/// write(const T&) take it.
template <typename T>
concept mapped_record = detail::Mapped<T>;

}  // namespace tslv

/// Maps the struct `Type` to records of type `type_id` in `schema`: the
/// members named hold the record's values in their order, and its nested
/// records. Beside the struct, at namespace scope in the struct's own
/// namespace (where the struct is found by its name), up to 64 members.
#define TSLV_RECORD_SCHEMA(Type, type_id, schema, ...)                                        \
  [[maybe_unused]] constexpr auto tslv_record_map(::tslv::detail::RecordTag<Type>) noexcept { \
    return ::tslv::detail::MakeRecordMap<Type>(#Type, type_id,                                \
                                               schema TSLV_DETAIL_FIELDS(Type, __VA_ARGS__)); \
  }                                                                                           \
  static_assert(::tslv::detail::kLayoutChecked<Type>)

/// TSLV_RECORD_SCHEMA in the default schema.
#define TSLV_RECORD(Type, type_id, ...) \
  TSLV_RECORD_SCHEMA(Type, type_id, ::tslv::kDefaultSchema, __VA_ARGS__)

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_MAPPING_HPP_
