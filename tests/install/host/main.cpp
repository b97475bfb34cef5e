// Writes a record, reads it back, and says whether it came back whole.
#include <cstdio>

#include <tslv/tslv.h>

int main() {
  IClassFactory* factory = nullptr;
  if (FAILED(
          DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    return 1;
  }
  ISTSLV3* tslv = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv));
  factory->Release();
  if (FAILED(hr)) return 2;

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
  return hdr.recordType == 5 && hdr.byteValueLength == 4 && value == 300 && n == 7 &&
                 DllCanUnloadNow() == S_OK
             ? 0
             : 3;
}
