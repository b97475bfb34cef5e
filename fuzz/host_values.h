// Values a host hands the component, drawn from a fuzz input: the same
// draws for every target, so that one sample reads the same in each.
#ifndef TSLV_FUZZ_HOST_VALUES_H_
#define TSLV_FUZZ_HOST_VALUES_H_

#include <cstddef>
#include <string>

#include <tslv/tslv.h>

#include "fuzz/fuzz_check.h"

namespace tslv::fuzz {

// The tags a load of a VARIANT is given: every supported one, and some
// that are refused.
inline constexpr VARTYPE kVariantTags[] = {
    VT_I2,  VT_I4,  VT_R4,  VT_R8,   VT_DATE, VT_BSTR,  VT_I1,
    VT_UI1, VT_UI2, VT_UI4, VT_BOOL, VT_I8,   VT_EMPTY, static_cast<VARTYPE>(VT_I4 | VT_BYREF)};
inline constexpr std::size_t kVariantTagCount = sizeof kVariantTags / sizeof kVariantTags[0];

// A BSTR of up to 46 units of any value, or a null one; *units gets its text.
inline BSTR DrawBstr(FuzzInput& in, std::u16string* units) {
  const std::size_t count = in.Byte() % 48;
  units->clear();
  for (std::size_t i = 0; i < count % 47 && !in.empty(); ++i)
    units->push_back(static_cast<char16_t>(in.Number(2)));
  if (count == 47) return nullptr;
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units->data()),
                           static_cast<UINT>(units->size()));
}

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_HOST_VALUES_H_
