/*
 * Turns a schema into the text of one C++ header, with a struct and a mapping macro for each
 * record. Every record first becomes a plan with its struct name, and records refer to each other
 * by index into that shared list of plans. The passes run in a fixed order, each reading what
 * earlier ones stored: counted lists are resolved, nested records derived, members named and
 * typed, and the structs sorted so that held ones come first. Text is written last, so a schema
 * refused with SchemaError yields no partial header.
 */
#include "tools/inspect/generate_cpp.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <tslv/wire/format.h>

namespace tslv::inspect {
namespace {

// The most members TSLV_RECORD takes.
constexpr std::size_t kMostFields = 64;

// Words a member cannot be named: C++'s keywords and alternative tokens.
bool IsKeyword(std::string_view word) {
  // Built once, on the first call; the views stay valid because they point at string literals.
  // Words that are special only in some contexts, such as final and override, are absent because
  // they are legal names.
  static const std::set<std::string_view> kKeywords = {
      "alignas",       "alignof",     "and",
      "and_eq",        "asm",         "auto",
      "bitand",        "bitor",       "bool",
      "break",         "case",        "catch",
      "char",          "char8_t",     "char16_t",
      "char32_t",      "class",       "compl",
      "concept",       "const",       "consteval",
      "constexpr",     "constinit",   "const_cast",
      "continue",      "co_await",    "co_return",
      "co_yield",      "decltype",    "default",
      "delete",        "do",          "double",
      "dynamic_cast",  "else",        "enum",
      "explicit",      "export",      "extern",
      "false",         "float",       "for",
      "friend",        "goto",        "if",
      "inline",        "int",         "long",
      "mutable",       "namespace",   "new",
      "noexcept",      "not",         "not_eq",
      "nullptr",       "operator",    "or",
      "or_eq",         "private",     "protected",
      "public",        "register",    "reinterpret_cast",
      "requires",      "return",      "short",
      "signed",        "sizeof",      "static",
      "static_assert", "static_cast", "struct",
      "switch",        "template",    "this",
      "thread_local",  "throw",       "true",
      "try",           "typedef",     "typeid",
      "typename",      "union",       "unsigned",
      "using",         "virtual",     "void",
      "volatile",      "wchar_t",     "while",
      "xor",           "xor_eq",
  };
  return kKeywords.contains(word);
}

bool IsIdentifier(std::string_view word) {
  // The casts are needed because the cctype functions are undefined for a negative char, which a
  // byte above 127 is where char is signed. The empty word is refused before word[0] is read.
  if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) {
    return false;
  }
  return std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Names the implementation keeps for itself.
bool IsReserved(std::string_view word) {
  // a__b and _Foo are reserved; _foo and a lone _ are not. The size test comes before word[1] is
  // read.
  return word.find("__") != std::string_view::npos ||
         (word.size() > 1 && word[0] == '_' && std::isupper(static_cast<unsigned char>(word[1])));
}

// phone-number and phone_number both PhoneNumber; a name that would begin
// with a digit, or has no letters, begins with Record.
std::string CamelCase(std::string_view name) {
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_' || c == '-') {
      upper = true;
    } else {
      // Only the letter after a separator changes, the rest keeps its case. Different names can
      // therefore meet, as a-b and aB both give AB, so callers pass the result through Unique.
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out = "Record" + out;
  return out;
}

// The item's name with - as _; value1, value2 ... by position where it has
// none or only underscores; a keyword gets a _ after it.
std::string MemberName(std::string_view name, std::size_t position) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '-', '_');
  // Leading underscores go and each later run shrinks to one, which leaves nothing of a name made
  // only of underscores. The keyword test has to stay last, since this step can uncover a keyword:
  // __int becomes int, then int_.
  if (IsReserved(out)) {
    std::string plain;
    for (char c : out) {
      if (c != '_' || (!plain.empty() && plain.back() != '_')) plain += c;
    }
    out = plain;
  }
  if (out.empty() || out == "_") out = "value" + std::to_string(position);
  if (IsKeyword(out)) out += '_';
  return out;
}

// `name`, or with _2, _3 ... after it where that is taken; then taken.
std::string Unique(std::string name, std::set<std::string>& taken) {
  // Appended, not joined with +, which GCC 12 warns of at -O3 for nothing.
  const auto numbered = [&](int n) {
    std::string candidate = name;
    candidate += '_';
    candidate += std::to_string(n);
    return candidate;
  };
  // With a and a_2 both taken, a becomes a_3. The first caller keeps the plain name, so the order
  // of calls decides the spelling.
  if (taken.contains(name)) {
    int n = 2;
    while (taken.contains(numbered(n))) ++n;
    name = numbered(n);
  }
  taken.insert(name);
  return name;
}

// Serves the count of a counted list and, through the default of ValueType, single integer values.
// A form without a case here becomes Compact32 with no error, so a new integer form needs its own
// case.
std::string CountType(Form form) {
  switch (form) {
    case Form::kByte:
    case Form::kChar:
      return "std::uint8_t";
    case Form::kSChar:
      return "std::int8_t";
    case Form::kShort:
      return "std::int16_t";
    case Form::kUShort:
      return "std::uint16_t";
    case Form::kLong:
      return "std::int32_t";
    case Form::kULong:
      return "std::uint32_t";
    case Form::kEnum:  // read as the 8/16 compact form, the same bytes
    case Form::kCompact8_16:
      return "tslv::Compact16";
    default:
      return "tslv::Compact32";
  }
}

// The type of one value of a form other than block and records; an
// enumeration is the type named `enum_name`.
std::string ValueType(Form form, const std::string& enum_name) {
  // kEnum has to be caught here: CountType would give it Compact16 and the enumeration's own type
  // would be lost.
  switch (form) {
    case Form::kDouble:
      return "double";
    case Form::kEnum:
      return enum_name;
    case Form::kCompact8_16:
      return "tslv::Compact16";
    case Form::kCompact16_32:
      return "tslv::Compact32";
    case Form::kTwip:
      return "tslv::Twip";
    case Form::kPoint:
      return "tslv::Point";
    case Form::kSize:
      return "tslv::Size";
    case Form::kRect:
      return "tslv::Rect";
    case Form::kString:
      return "std::string";
    case Form::kDate:
      return "std::chrono::sys_days";
    case Form::kTime:
      return "std::chrono::seconds";
    case Form::kDateTime:
      return "std::chrono::sys_seconds";
    default:
      return CountType(form);
  }
}

std::string Block(std::uint32_t count) {
  return "std::array<std::uint8_t, " + std::to_string(count) + ">";
}

// item points into the schema, which must outlive the plan. type is the finished spelling, with
// any List, vector or optional around it, and is printed as it stands.
struct Member {
  const SchemaItem* item;
  std::string name;
  std::string type;
};

// The index vectors hold positions in plans_, which are also those in schema.records, as one plan
// is pushed for each record. lists keeps item order and repeats. records stays null where no item
// holds uncounted records, and nested is then empty.
struct Plan {
  const RecordSchema* record;
  std::string name;
  std::vector<std::string> enums;  // the enumerations declared in the struct
  std::vector<Member> members;
  std::vector<std::size_t> lists;  // the records its counted lists hold
  const SchemaItem* records = nullptr;
  std::vector<std::size_t> nested;  // the records its `records` item holds
};

// Good for one run, since Generate appends to plans_ without clearing it. Both arguments are kept
// by reference and must outlive the generator.
class Generator {
 public:
  Generator(const Schema& schema, const GenerateOptions& options)
      : schema_(schema), options_(options) {}

  std::string Generate() {
    NameStructs();
    for (std::size_t i = 0; i < plans_.size(); ++i) FindLists(i);
    // Every record's lists must be known before this loop, because Reaches walks those of other
    // records too. The loop has to go upwards: what an earlier entry nests bars a later one from
    // nesting it back.
    for (std::size_t i = 0; i < plans_.size(); ++i) FindNested(i);
    for (std::size_t i = 0; i < plans_.size(); ++i) NameMembers(plans_[i]);
    return Write(Order());
  }

 private:
  void NameStructs() {
    std::set<std::string> taken;
    std::map<std::pair<std::uint16_t, std::uint16_t>, const RecordSchema*> mapped;
    for (const RecordSchema& record : schema_.records) {
      // An entry for any schema is mapped to the default one, which may
      // then be described twice.
      const std::uint16_t schema = record.schema.value_or(wire::kDefaultSchema);
      // Where the key exists, emplace leaves the earlier entry in place, so at->second is the
      // first description and the message can name its line.
      const auto [at, added] = mapped.emplace(std::pair(record.type, schema), &record);
      if (!added) {
        throw SchemaError(record.line, "record " + std::to_string(record.type) + " schema " +
                                           std::to_string(schema) + " is described on line " +
                                           std::to_string(at->second->line) +
                                           " too, once the default schema is given");
      }
      if (record.items.size() > kMostFields) {
        throw SchemaError(record.line,
                          "a struct holds at most " + std::to_string(kMostFields) + " fields");
      }
      std::string name = CamelCase(record.name);
      // Type 7 with schema 2 gives Record7_2, and without a schema Record7. A named record may
      // come to the same spelling, which Unique then settles.
      if (record.name.empty()) {
        name = "Record" + std::to_string(record.type);
        if (record.schema) {
          name += '_';
          name += std::to_string(*record.schema);
        }
      }
      plans_.push_back({&record, Unique(name, taken), {}, {}, {}, nullptr, {}});
    }
  }

  // The entry a list of records of one type holds: by its name, that entry;
  // by its number, the one for any schema, else the only one of that type.
  std::size_t Target(const SchemaItem& item) const {
    // Expects record_type to be set, as FindLists checks. Candidates are collected to the end
    // before one is chosen, because the entry for any schema wins even when it comes after the
    // others.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < plans_.size(); ++i) {
      const RecordSchema& record = *plans_[i].record;
      if (record.type != *item.record_type) continue;
      if (item.record_schema ? record.schema == item.record_schema : !record.schema) return i;
      found.push_back(i);
    }
    if (item.record_schema || found.size() != 1) {
      throw SchemaError(item.line, found.empty()
                                       ? "no record " + std::to_string(*item.record_type) +
                                             " is described, for the list's struct"
                                       : "records " + std::to_string(*item.record_type) +
                                             " of several schemas are described: name one");
    }
    return found.front();
  }

  void FindLists(std::size_t i) {
    for (const SchemaItem& item : plans_[i].record->items) {
      if (item.form != Form::kRecords) continue;
      // Without a count these are nested records. Their types depend on the other records, so the
      // item is only noted here for FindNested.
      if (!item.count_form) {
        plans_[i].records = &item;
        continue;
      }
      // No target is stored for an untyped counted list, and no error given yet; NameMembers
      // refuses it.
      if (!item.record_type) continue;
      const std::size_t target = Target(item);
      if (target == i) throw SchemaError(item.line, "a record cannot hold records of its own");
      plans_[i].lists.push_back(target);
    }
  }

  // Whether `from` holds `to`, through the records it holds.
  bool Reaches(std::size_t from, std::size_t to) const {
    // A walk over both kinds of holding. An index is marked when it is pushed, so the walk ends
    // even where lists form a cycle. The start itself is no match: Reaches(i, i) is true only if i
    // lies on a cycle.
    std::vector<bool> seen(plans_.size());
    std::vector<std::size_t> open = {from};
    while (!open.empty()) {
      const std::size_t at = open.back();
      open.pop_back();
      for (const std::vector<std::size_t>* held : {&plans_[at].lists, &plans_[at].nested}) {
        for (std::size_t next : *held) {
          if (next == to) return true;
          if (!seen[next]) {
            seen[next] = true;
            open.push_back(next);
          }
        }
      }
    }
    return false;
  }

  // Nested records are those of every other entry that does not hold this
  // one already: in a tree of them, the entry given first is the outer.
  void FindNested(std::size_t i) {
    Plan& plan = plans_[i];
    if (plan.records == nullptr) return;
    for (std::size_t j = 0; j < plans_.size(); ++j) {
      // Say A and B take nested records and C none, in that order. A gets B and C, as neither
      // reaches it. B skips A, which now holds it, and gets C. An entry added this way closes no
      // cycle, since j does not lead back to i.
      if (j != i && !Reaches(j, i)) plan.nested.push_back(j);
    }
    // Children relies on this check: for an empty list it would spell a variant without
    // alternatives.
    if (plan.nested.empty()) {
      throw SchemaError(plan.records->line,
                        "no other record is described for these nested records to be");
    }
  }

  std::string Children(const std::vector<std::size_t>& nested) const {
    // A single possible type needs no variant. Otherwise the alternatives follow the schema's
    // order, so moving a record there can change the variant's indices.
    if (nested.size() == 1) return plans_[nested.front()].name;
    std::string out = "std::variant<";
    for (std::size_t k = 0; k < nested.size(); ++k) {
      out += (k == 0 ? "" : ", ") + plans_[nested[k]].name;
    }
    return out + ">";
  }

  void NameMembers(Plan& plan) {
    const std::vector<SchemaItem>& items = plan.record->items;
    // Every struct's name, so that no member or enumeration hides one.
    std::set<std::string> taken;
    for (const Plan& other : plans_) taken.insert(other.name);
    std::vector<std::string> names(items.size());
    // Named items first, so that a name given keeps its spelling.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t k = 0; k < items.size(); ++k) {
        // Pass 0 skips the unnamed items, pass 1 the named ones. If an unnamed item comes before
        // one named value1, the second keeps value1 and the first becomes value1_2.
        if (items[k].name.empty() == (pass == 0)) continue;
        names[k] = Unique(MemberName(items[k].name, k + 1), taken);
      }
    }
    std::size_t list = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const SchemaItem& item = items[k];
      std::string enum_name;
      if (item.form == Form::kEnum) {
        // Made once all member names are settled, so a clash alters the enumeration and not the
        // member: color gives Color, or Color_2 where Color is taken.
        enum_name = Unique(CamelCase(names[k]), taken);
        plan.enums.push_back(enum_name);
      }
      std::string type;
      if (item.form == Form::kRecords) {
        if (!item.count_form) {
          type = "std::vector<" + Children(plan.nested) + ">";
        } else if (item.record_type) {
          // list moves on only here. It stays in step because FindLists pushed one target for each
          // item that reaches this branch, in the same order; a change to either test must be made
          // in both.
          type = plans_[plan.lists[list++]].name;
        } else {
          throw SchemaError(item.line,
                            "a counted list of records of any type has no struct to be; name "
                            "the type of its records");
        }
      } else if (item.form == Form::kBlock) {
        // A count of 0 gives the type of one byte, for the wrapping below; a count of 16 gives an
        // array of 16 bytes as one value.
        type = item.count == 0 ? "std::uint8_t" : Block(item.count);
      } else {
        type = ValueType(item.form, enum_name);
      }
      // At most one wrapper is added here, and a count outranks repeat, which outranks optional. A
      // list of kLong counted by kUShort becomes tslv::List<std::uint16_t, std::int32_t>.
      if (item.count_form) {
        type = "tslv::List<" + CountType(*item.count_form) + ", " + type + ">";
      } else if (item.repeat) {
        type = "std::vector<" + type + ">";
      } else if (item.optional) {
        type = "std::optional<" + type + ">";
      }
      plan.members.push_back({&item, names[k], type});
    }
  }

  // Each struct after those it holds, otherwise in the schema's order.
  std::vector<std::size_t> Order() const {
    std::vector<std::size_t> order;
    std::vector<bool> done(plans_.size());
    const auto ready = [&](std::size_t i) {
      // vector<bool> returns a proxy object; the cast makes the predicate return a plain bool.
      const auto is_done = [&](std::size_t j) { return static_cast<bool>(done[j]); };
      return std::all_of(plans_[i].lists.begin(), plans_[i].lists.end(), is_done) &&
             std::all_of(plans_[i].nested.begin(), plans_[i].nested.end(), is_done);
    };
    while (order.size() < plans_.size()) {
      // The scan starts again at 0 for each struct, so the earliest ready record is taken. If A
      // holds B and C, and B holds C, the order is C, B, A.
      std::size_t next = 0;
      while (next < plans_.size() && (done[next] || !ready(next))) ++next;
      // FindNested adds no cycles, so one met here comes from counted lists, such as A listing B
      // while B lists A.
      if (next == plans_.size()) {
        // What is left holds itself, through other records.
        const auto left = std::find(done.begin(), done.end(), false) - done.begin();
        const RecordSchema& record = *plans_[static_cast<std::size_t>(left)].record;
        const auto held =
            std::find_if(record.items.begin(), record.items.end(),
                         [](const SchemaItem& item) { return item.form == Form::kRecords; });
        throw SchemaError(held == record.items.end() ? record.line : held->line,
                          "a record cannot hold records of its own, through the records it holds");
      }
      done[next] = true;
      order.push_back(next);
    }
    return order;
  }

  // The schema's file name without its folder, so that the header does
  // not change with where it is built.
  std::string Source() const {
    const std::size_t slash = options_.source.find_last_of("/\\");
    return slash == std::string::npos ? options_.source : options_.source.substr(slash + 1);
  }

  std::string Guard() const {
    const std::string source = Source();
    std::string guard = "TSLV_GENERATED_";
    for (char c : options_.name_space + "_" + source + "_H_") {
      guard += std::isalnum(static_cast<unsigned char>(c))
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                   : '_';
    }
    std::string plain;
    // Runs of _ shrink to one, as names with two in a row are reserved. Namespace a::b and source
    // x/y.json give TSLV_GENERATED_A_B_Y_JSON_H_. The guard begins with T, so plain is not empty
    // when back() is called.
    for (char c : guard) {
      if (c != '_' || plain.back() != '_') plain += c;
    }
    return plain;
  }

  void WriteStruct(std::ostream& out, const Plan& plan) const {
    const RecordSchema& record = *plan.record;
    out << "// record " << record.type;
    if (record.schema) out << " schema " << *record.schema;
    if (!record.name.empty()) out << " " << record.name;
    out << "\nstruct " << plan.name << " {\n";
    for (const std::string& name : plan.enums) {
      // No enumerators are written, yet the fixed underlying type lets the enumeration hold every
      // 16-bit value.
      out << "  enum class " << name << " : std::uint16_t {};\n";
    }
    if (!plan.enums.empty()) out << "\n";
    for (const Member& member : plan.members) {
      // The braces value-initialise the member, so numbers start at 0 and not indeterminate.
      out << "  " << member.type << " " << member.name << "{};\n";
    }
    if (!plan.members.empty()) out << "\n";
    out << "  bool operator==(const " << plan.name << "&) const = default;\n};\n";
    // The macro call is left open here; the member names follow in the order of the items, and the
    // closing bracket is written after the loop.
    std::string line = record.schema
                           ? "TSLV_RECORD_SCHEMA(" + plan.name + ", " +
                                 std::to_string(record.type) + ", " + std::to_string(*record.schema)
                           : "TSLV_RECORD(" + plan.name + ", " + std::to_string(record.type);
    // Wrapped before column 100, as the project's own code is.
    for (const Member& member : plan.members) {
      // The 4 covers the comma and space before the name and the ); that may end the line. A line
      // of 90 characters still takes a name of 6, while one of 7 goes to the next line.
      if (line.size() + member.name.size() + 4 > 100) {
        out << line << ",\n";
        line = "    " + member.name;
      } else {
        line += ", " + member.name;
      }
    }
    out << line << ");\n";
  }

  std::string Write(const std::vector<std::size_t>& order) const {
    std::ostringstream out;
    out << "// Generated by `tslv generate --cpp` from " << Source()
        << ": changes made here\n// are lost when it is generated again.\n";
    const std::string guard = Guard();
    out << "#ifndef " << guard << "\n#define " << guard << "\n\n";
    out << "#include <array>\n#include <chrono>\n#include <cstdint>\n#include <optional>\n"
           "#include <string>\n"
           "#include <variant>\n#include <vector>\n\n#include <tslv/tslv.hpp>\n\n";
    if (!options_.name_space.empty()) out << "namespace " << options_.name_space << " {\n\n";
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k > 0) out << "\n";
      // Each struct is followed at once by its macro, in the same namespace and ahead of the
      // structs that hold it.
      WriteStruct(out, plans_[order[k]]);
    }
    if (!options_.name_space.empty()) out << "\n}  // namespace " << options_.name_space << "\n";
    out << "\n#endif  // " << guard << "\n";
    return out.str();
  }

  const Schema& schema_;
  const GenerateOptions& options_;
  std::vector<Plan> plans_;
};

}  // namespace

bool IsNamespaceName(const std::string& name_space) {
  std::string_view rest = name_space;
  while (true) {
    // Each part between :: must be a usable name by itself. An empty part fails, so a::, ::a and
    // the empty text are refused. With no :: left, substr takes the whole rest, which is the last
    // part.
    const std::size_t end = rest.find("::");
    const std::string_view part = rest.substr(0, end);
    if (!IsIdentifier(part) || IsKeyword(part) || IsReserved(part)) return false;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 2);
  }
}

std::string GenerateCpp(const Schema& schema, const GenerateOptions& options) {
  return Generator(schema, options).Generate();
}

}  // namespace tslv::inspect
