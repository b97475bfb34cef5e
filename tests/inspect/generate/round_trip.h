// The round trip of a header generated from a schema, as generate_test.sh
// runs it:
//   PROGRAM write FILE       writes the sample through the header
//   PROGRAM check FILE JSON  reads FILE back into a struct equal to the sample, and
//                            checks that JSON, `tslv dump --json --schema` of FILE,
//                            names each record's values as its struct names its fields,
//                            those that may be none left out at the end where they are
#ifndef TSLV_TESTS_INSPECT_GENERATE_ROUND_TRIP_H_
#define TSLV_TESTS_INSPECT_GENERATE_ROUND_TRIP_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <tslv/tslv.hpp>

namespace generated_test {

struct Fields {
  std::uint16_t type;
  std::uint16_t schema;
  const char* name;
  std::vector<std::string> fields;
  std::size_t required;  // the fields before the first that may be none
};

template <typename M>
inline constexpr bool kMayBeNone = false;
template <typename M>
inline constexpr bool kMayBeNone<std::optional<M>> = true;

template <typename T>
Fields FieldsOf() {
  using Traits = tslv::record_traits<T>;
  Fields out{Traits::type, Traits::schema, Traits::name, {}, 0};
  bool none_yet = true;
  const auto add = [&](const auto& field) {
    using Member = typename std::remove_cvref_t<decltype(field)>::Member;
    none_yet = none_yet && !kMayBeNone<Member>;
    out.fields.emplace_back(field.name);
    if (none_yet) out.required = out.fields.size();
  };
  std::apply([&](const auto&... field) { (add(field), ...); }, Traits::fields);
  return out;
}

// Each record of the dump, however deep; the structs whose records it met.
inline int CheckNames(const nlohmann::json& json, const std::vector<Fields>& structs,
                      std::set<std::string>& met) {
  int faults = 0;
  if (json.is_object() && json.contains("type") && json.contains("values")) {
    const Fields* mapped = nullptr;
    for (const Fields& one : structs) {
      if (one.type == json["type"] && one.schema == json["schema"]) mapped = &one;
    }
    // A repeated item shows each of its values under its name.
    std::vector<std::string> names;
    for (const nlohmann::json& value : json["values"]) {
      std::string name = value.value("name", "");
      if (names.empty() || names.back() != name) names.push_back(std::move(name));
    }
    if (mapped == nullptr) {
      std::fprintf(stderr, "no struct for the record at %s\n", json["offset"].dump().c_str());
      ++faults;
    } else if (names.size() < mapped->required || names.size() > mapped->fields.size() ||
               !std::equal(names.begin(), names.end(), mapped->fields.begin())) {
      std::fprintf(stderr, "the record at %s names its values otherwise than %s\n",
                   json["offset"].dump().c_str(), mapped->name);
      ++faults;
    } else {
      met.insert(mapped->name);
    }
  }
  if (json.is_structured()) {
    for (const nlohmann::json& inner : json) faults += CheckNames(inner, structs, met);
  }
  return faults;
}

template <typename Top, typename... Structs>
int RoundTrip(int argc, char** argv, const Top& sample) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (!((mode == "write" && argc == 3) || (mode == "check" && argc == 4))) {
    std::fprintf(stderr, "usage: %s write FILE | check FILE JSON\n", argv[0]);
    return 2;
  }
  try {
    if (mode == "write") {
      tslv::Writer writer = tslv::Writer::to_file(argv[2]);
      writer.write(sample);
      writer.close();
      return 0;
    }
    tslv::Reader reader = tslv::Reader::from_file(argv[2]);
    std::vector<Top> read;
    for (const Top& one : reader.records<Top>(tslv::Unmapped::refuse)) read.push_back(one);
    int faults = 0;
    if (read.size() != 1 || !(read.front() == sample)) {
      std::fprintf(stderr, "%s read back otherwise than it was written\n", argv[2]);
      ++faults;
    }
    std::ifstream in(argv[3]);
    const std::vector<Fields> structs = {FieldsOf<Structs>()...};
    std::set<std::string> met;
    faults += CheckNames(nlohmann::json::parse(in), structs, met);
    for (const Fields& one : structs) {
      if (!met.contains(one.name)) {
        std::fprintf(stderr, "the dump shows no record of %s\n", one.name);
        ++faults;
      }
    }
    return faults == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

}  // namespace generated_test

#endif  // TSLV_TESTS_INSPECT_GENERATE_ROUND_TRIP_H_
