// A host on Windows: creates the component from its registration, by class
// identifier and by ProgID, and prints which module file served each; writes
// nested records with numbers, strings and dates, reads them back and checks
// every value, then aggregates the component into an outer object of its own.
#include <cstdio>
#include <cwchar>

#include <tslv/tslv.h>

namespace {

int passed = 0;
int failed = 0;

// A failed check is counted and printed but ends nothing, so callers test a pointer themselves
// before using it.
void Check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s\n", what);
  }
}

// A DATE counts days, with the time as a fraction of one: 16:30:05 adds 59405/86400 of a day to
// the whole number.
DATE DateOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME fields{};
  fields.wYear = year;
  fields.wMonth = month;
  fields.wDay = day;
  fields.wHour = hour;
  fields.wMinute = minute;
  fields.wSecond = second;
  DATE date = 0;
  SystemTimeToVariantTime(&fields, &date);
  return date;
}

// The last character lies beyond 16 bits and takes two wchar_t units on Windows, so the length
// compared below is 18, not 17.
const wchar_t kText[] =
    L"Gr\u00FC\u00DFe, \u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \U0001F44B";

// The loads must follow the saves in the same order and with matching types. The number calls' own
// results are not checked; a failure there shows when the values are compared.
void WriteAndReadBack(ISTSLV3* tslv) {
  const DATE when = DateOf(2026, 12, 22, 16, 30, 5);
  Check(tslv->initWrite() == S_OK, "initWrite");
  tslv->startRecord(10, 1360);  // folder
  tslv->startRecord(11, 1360);  // numbers
  tslv->saveLong(-123456);
  tslv->saveUShort(65535);
  tslv->saveDouble(2.5);
  // Needs more than 16 bits: cut to 16 it would come back as 4464.
  tslv->save32_16(70000);
  tslv->endRecord();
  tslv->startRecord(12, 7);  // text and a date
  BSTR text = SysAllocString(kText);
  Check(tslv->saveBSTR(text) == S_OK, "saveBSTR");
  SysFreeString(text);
  tslv->saveDateTime(when);
  tslv->endRecord();
  Check(tslv->endRecord() == S_OK, "endRecord of the folder");

  BYTE* buf = nullptr;
  ULONG n = 0;
  Check(tslv->getWriteBuf(&buf, &n) == S_OK && buf != nullptr, "getWriteBuf");
  Check(tslv->initRead(buf, n) == S_OK, "initRead");
  // The buffer is the caller's to free, and it is gone before the first load.
  CoTaskMemFree(buf);

  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  Check(tslv->loadHeader(&hdr, &end) == S_OK && hdr.recordType == 10, "folder header");
  // Nested records are read in place, header by header.
  Check(tslv->readHeader(&hdr, &end) == S_OK && hdr.recordType == 11, "numbers header");
  // The variables start at 0, which none of the written numbers is, so a load that stores nothing
  // fails the comparison.
  LONG l = 0;
  USHORT us = 0;
  DOUBLE d = 0;
  ULONG compact = 0;
  tslv->loadLong(&l, &end);
  tslv->loadUShort(&us, &end);
  tslv->loadDouble(&d, &end);
  tslv->load16_32(&compact, &end);
  Check(l == -123456 && us == 65535 && d == 2.5 && compact == 70000, "numbers read back");
  Check(tslv->readHeader(&hdr, &end) == S_OK && hdr.recordType == 12 && hdr.schema == 7,
        "text header");
  BSTR back = nullptr;
  Check(tslv->loadBSTR(&back, &end) == S_OK && back != nullptr &&
            SysStringLen(back) == std::wcslen(kText) && std::wcscmp(back, kText) == 0,
        "text read back");
  SysFreeString(back);
  DATE date = 0;
  Check(tslv->loadDateTime(&date, &end) == S_OK && date == when, "date read back");
  Check(end == VARIANT_FALSE, "no end before the data ends");
  // Both nested records are read, so nothing follows: the end is expected through the flag, with
  // S_OK, and not as an error.
  Check(tslv->loadHeader(&hdr, &end) == S_OK && end == VARIANT_TRUE, "end of the data");
}

// An outer object that hands out the component's interfaces as its own.
class Outer final : public IUnknown {
 public:
  // Only IUnknown is answered here, which gives the pair one identity; other requests go to the
  // component's inner IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // Null until CoCreateInstance has filled it, so a query that arrives during creation gets
    // E_NOINTERFACE.
    if (inner_ != nullptr) return inner_->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  // Reaching 0 deletes nothing, as the object lives on the stack of Aggregate.
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }

  IUnknown* inner_ = nullptr;
  ULONG count_ = 1;
};

void Aggregate() {
  Outer outer;
  // An aggregated object hands out nothing but its own IUnknown at creation.
  ISTSLV3* refused = nullptr;
  Check(CoCreateInstance(CLSID_TSLV, &outer, CLSCTX_INPROC_SERVER, IID_ISTSLV3,
                         reinterpret_cast<void**>(&refused)) == CLASS_E_NOAGGREGATION,
        "aggregation asks for IUnknown");
  HRESULT hr = CoCreateInstance(CLSID_TSLV, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&outer.inner_));
  Check(hr == S_OK && outer.inner_ != nullptr, "aggregated instance");
  if (outer.inner_ == nullptr) return;
  ISTSLV3* tslv = nullptr;
  Check(outer.QueryInterface(IID_ISTSLV3, reinterpret_cast<void**>(&tslv)) == S_OK,
        "the outer object hands out ISTSLV3");
  if (tslv != nullptr) {
    // The interface's own IUnknown is the outer object's.
    IUnknown* identity = nullptr;
    tslv->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    Check(identity == &outer, "identity is the outer object");
    if (identity != nullptr) identity->Release();
    WriteAndReadBack(tslv);
    tslv->Release();
  }
  // The count starts at 1, the queries for ISTSLV3 and IUnknown raise it to 3, and the two
  // releases bring it back.
  Check(outer.count_ == 1, "references counted on the outer object");
  // This pointer is the component's own IUnknown, so the release reaches the component and not the
  // outer object, which must still exist at this point.
  outer.inner_->Release();
}

// The module whose code an object's methods are: the file the host's
// registration led to.
void PrintServingModule(IUnknown* object, const char* way) {
  // A COM object starts with a pointer to its method table; entry 0 is QueryInterface, whose
  // address lies in the module that implements it.
  const void* method = (*reinterpret_cast<void* const* const*>(object))[0];
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH] = L"";
  // The flags make the second argument an address instead of a name and leave the module's
  // reference count alone, so there is nothing to free.
  const bool found = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(method), &module) &&
                     GetModuleFileNameW(module, path, MAX_PATH) > 0;
  Check(found, "the serving module's file");
  std::printf("created by %s from %ls\n", way, path);
}

}  // namespace

// Exits with 2 if COM cannot start, 1 if a check failed or none passed, and 0 otherwise.
int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  CLSID by_prog_id = CLSID_NULL;
  Check(CLSIDFromProgID(L"Tavremont105.Tslv.1", &by_prog_id) == S_OK &&
            IsEqualCLSID(by_prog_id, CLSID_TSLV),
        "CLSIDFromProgID");
  const struct {
    const char* way;
    const CLSID& clsid;
  } kWays[] = {{"class identifier", CLSID_TSLV}, {"ProgID", by_prog_id}};
  for (const auto& [way, clsid] : kWays) {
    ISTSLV3* tslv = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISTSLV3,
                                        reinterpret_cast<void**>(&tslv));
    Check(hr == S_OK && tslv != nullptr, way);
    if (tslv == nullptr) continue;
    PrintServingModule(tslv, way);
    WriteAndReadBack(tslv);
    tslv->Release();
  }
  Aggregate();
  CoUninitialize();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
