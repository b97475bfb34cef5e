// One value of a dump's JSON saved exactly as it reads, or refused: the
// ranges are those of the value's form on the wire, not of the interface's
// parameters, a date is saved as the day it names, and the empty text as
// its form's empty text.
#ifndef TSLV_TOOLS_INSPECT_ENCODE_VALUES_H_
#define TSLV_TOOLS_INSPECT_ENCODE_VALUES_H_

#include <stdexcept>
#include <string>

#include "tools/inspect/value_forms.h"

namespace tslv::inspect {

// A value the form cannot carry as it is; `at` is the JSON at fault, the
// value itself or one of its members.
class ValueFault : public std::runtime_error {
 public:
  ValueFault(const Json& at, const std::string& what) : std::runtime_error(what), at_(&at) {}
  const Json& at() const { return *at_; }

 private:
  const Json* at_;
};

// Which of the two string forms the record's header chooses.
enum class StringForm { kTerminated, kCounted };

// Saves `value`, given as a dump gives it, as `form` (not a block or
// records). Throws ValueFault; a failure of the component is returned.
HRESULT SaveExactValue(ISTSLV3* writer, Form form, const Json& value, StringForm strings);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_ENCODE_VALUES_H_
