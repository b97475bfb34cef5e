// Initialising and clearing tagged values.
#include <tslv/platform/oleauto.h>
#include <tslv/platform/unknwn.h>

namespace {

// The whole tag is compared, so one with VT_BYREF or VT_ARRAY set matches no case. VT_VARIANT is
// absent because it is accepted only by reference.
bool IsPlainType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// The types this layer knows how to clear: the plain ones, and references
// to a value, which own nothing.
bool IsClearable(VARTYPE vt) {
  // VT_BYREF | VT_ARRAY | VT_I4 reduces to VT_I4 and passes, while VT_ARRAY | VT_I4 without
  // VT_BYREF is refused.
  if ((vt & VT_BYREF) == 0) return IsPlainType(vt);
  const auto base = static_cast<VARTYPE>(vt & ~(VT_BYREF | VT_ARRAY));
  return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsPlainType(base));
}

}  // namespace

// Releases nothing and ignores the old contents, so it suits raw memory; a value that owns
// something needs VariantClear.
void VariantInit(VARIANTARG* pvarg) {
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = 0;
  pvarg->wReserved2 = 0;
  pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!IsClearable(pvarg->vt)) return DISP_E_BADVARTYPE;
  // References such as VT_BYREF | VT_BSTR reach the default case, so the string they point to is
  // not freed.
  switch (pvarg->vt) {
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
      break;
    default:
      break;
  }
  // Resetting the tag makes a second clear harmless.
  pvarg->vt = VT_EMPTY;
  return S_OK;
}
