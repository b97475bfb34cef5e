// The way back: the JSON of a dump turned into the bytes it describes,
// written by the component wherever a record takes the writer's form, so
// that dump then encode gives back every file the writer can make.
#ifndef TSLV_TOOLS_INSPECT_ENCODE_H_
#define TSLV_TOOLS_INSPECT_ENCODE_H_

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tools/inspect/schema.h"
#include "tools/inspect/value_forms.h"

namespace tslv::inspect {

// JSON that is no dump, or a value its form cannot carry as it is; what()
// begins with the line and column, then the place in the document, such as
// "line 4, column 20: records[2].values[1]: ".
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the bytes that the JSON text describes to `out`, reading it as a
// stream and writing each top-level record once it is complete, so that
// memory holds one of them at a time. The schema, where given, supplies the
// form of a value that names none. Throws EncodeError; the records before
// the one at fault are written, nothing of that one.
void Encode(std::istream& json, const Schema* schema, std::ostream& out);

// The same from a document already parsed.
void Encode(const Json& document, const Schema* schema, std::ostream& out);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_ENCODE_H_
