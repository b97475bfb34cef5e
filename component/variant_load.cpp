// load: one entry point for ten value types, chosen by the variant's tag.
// It reads nothing itself; the typed load of the tag writes its member.
#include <tslv/tslv.h>

#include "component/csstslv.h"

HRESULT CSSTSLV::load(VARIANT* vtParam, VARIANT_BOOL* vbIsEnd) {
  if (vtParam == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  // The whole tag counts: a flag bit such as VT_BYREF makes it unsupported.
  switch (vtParam->vt) {
    case VT_I2:
      return CSSTSLV::loadShort(&vtParam->iVal, vbIsEnd);
    case VT_I4:
      return CSSTSLV::loadLong(&vtParam->lVal, vbIsEnd);
    case VT_R4:
      return CSSTSLV::loadFloat(&vtParam->fltVal, vbIsEnd);
    case VT_R8:
      return CSSTSLV::loadDouble(&vtParam->dblVal, vbIsEnd);
    case VT_DATE:
      return CSSTSLV::loadDate(&vtParam->date, vbIsEnd);
    case VT_BSTR: {
      // The string held before is neither read nor released; on failure it stays.
      BSTR text = nullptr;
      HRESULT hr = CSSTSLV::loadBSTR(&text, vbIsEnd);
      if (FAILED(hr)) {
        SysFreeString(text);
        return hr;
      }
      vtParam->bstrVal = text;
      return hr;
    }
    case VT_I1:
      return CSSTSLV::loadChar(reinterpret_cast<BYTE*>(&vtParam->cVal), vbIsEnd);
    case VT_UI1:
      return CSSTSLV::loadByte(&vtParam->bVal, vbIsEnd);
    case VT_UI2:
      return CSSTSLV::loadUShort(&vtParam->uiVal, vbIsEnd);
    case VT_UI4:
      return CSSTSLV::loadULong(&vtParam->ulVal, vbIsEnd);
    default:
      return E_UNEXPECTED;
  }
}
