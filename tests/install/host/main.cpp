// Writes a record, reads it back, and says whether it came back whole: once
// with an instance from the module's class object, once with one created by
// class identifier from the registration that tslv-regsvr wrote.
#include <cstdio>

#include <tslv/tslv.h>

namespace {

bool RoundTrip(ISTSLV3* tslv) {
  tslv->initWrite();
  tslv->startRecord(5, 1360);
  tslv->saveLong(300);
  tslv->endRecord();
  BYTE* buf = nullptr;
  ULONG n = 0;
  tslv->getWriteBuf(&buf, &n);

  tslv->initRead(buf, n);
  CoTaskMemFree(buf);
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  LONG value = 0;
  tslv->loadHeader(&hdr, &end);
  tslv->loadLong(&value, &end);
  tslv->Release();

  std::printf("record %u, %u bytes, value %d\n", hdr.recordType, hdr.byteValueLength, value);
  return hdr.recordType == 5 && hdr.byteValueLength == 4 && value == 300 && n == 7;
}

}  // namespace

int main() {
  IClassFactory* factory = nullptr;
  if (FAILED(
          DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    return 1;
  }
  ISTSLV3* tslv = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv));
  factory->Release();
  if (FAILED(hr) || !RoundTrip(tslv)) return 2;
  if (DllCanUnloadNow() != S_OK) return 3;

  hr = CoCreateInstance(CLSID_TSLV, nullptr, CLSCTX_INPROC_SERVER, IID_ISTSLV3,
                        reinterpret_cast<void**>(&tslv));
  if (FAILED(hr)) {
    std::printf("CoCreateInstance failed: 0x%08X\n", static_cast<unsigned>(hr));
    return 4;
  }
  return RoundTrip(tslv) && DllCanUnloadNow() == S_OK ? 0 : 5;
}
