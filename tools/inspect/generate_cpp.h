// A C++ header from a schema: a struct for each record it describes, mapped
// with TSLV_RECORD, so that the layer reads and writes what the tool dumps.
// What each item becomes is documented in docs/cpp.md.
#ifndef TSLV_TOOLS_INSPECT_GENERATE_CPP_H_
#define TSLV_TOOLS_INSPECT_GENERATE_CPP_H_

#include <string>

#include "tools/inspect/schema.h"

namespace tslv::inspect {

struct GenerateOptions {
  std::string source;      // the schema's file name, for the header's first line and its guard
  std::string name_space;  // "a" or "a::b"; the global namespace when empty
};

// Whether `name_space` can be given to GenerateCpp.
bool IsNamespaceName(const std::string& name_space);

// The header's text. A schema the mapping cannot express (a record that
// holds itself, a list of records no entry describes, a record of more
// fields than TSLV_RECORD takes) is refused with a SchemaError at its line.
std::string GenerateCpp(const Schema& schema, const GenerateOptions& options);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_GENERATE_CPP_H_
