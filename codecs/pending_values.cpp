// Strings, dates and variants arrive in a later step; until then their
// methods say so.
#include "component/csstslv.h"

HRESULT CSSTSLV::load(VARIANT*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CSSTSLV::loadDateTime(DATE*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CSSTSLV::loadTime(DATE*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CSSTSLV::loadDate(DATE*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CSSTSLV::loadBSTR(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CSSTSLV::loadString(ISequentialStream*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CSSTSLV::saveBSTR(BSTR) { return E_NOTIMPL; }
HRESULT CSSTSLV::saveDate(DATE) { return E_NOTIMPL; }
HRESULT CSSTSLV::saveTime(DATE) { return E_NOTIMPL; }
HRESULT CSSTSLV::saveDateTime(DATE) { return E_NOTIMPL; }
