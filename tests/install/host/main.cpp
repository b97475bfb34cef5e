// Writes a record, reads it back, and says whether it came back whole: once
// with an instance from the module's class object, once with one created by
// class identifier from the registration that tslv-regsvr wrote, and once
// through a file given as the argument.
#include <cstdio>
#include <string>

#include <tslv/hresult_text.h>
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

// The record written into the file through a file stream, and read back
// from it through another.
bool FileRoundTrip(ISTSLV3* tslv, const char* path) {
  const std::string narrow(path);
  const std::u16string name(narrow.begin(), narrow.end());  // an ASCII path
  IStream* file = nullptr;
  HRESULT hr = SHCreateStreamOnFileEx(name.c_str(), STGM_READWRITE | STGM_CREATE,
                                      FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &file);
  if (FAILED(hr)) {
    std::printf("SHCreateStreamOnFileEx failed: %s\n", tslv::DescribeHresult(hr).c_str());
    return false;
  }
  tslv->init(file);
  tslv->startRecord(5, 1360);
  tslv->saveLong(300);
  tslv->endRecord();
  tslv->close();
  file->Release();

  hr =
      SHCreateStreamOnFileEx(name.c_str(), STGM_READ, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &file);
  if (FAILED(hr)) return false;
  tslv->init(file);
  file->Release();
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  LONG value = 0;
  tslv->loadHeader(&hdr, &end);
  tslv->loadLong(&value, &end);
  tslv->Release();
  std::printf("from the file: record %u, value %d\n", hdr.recordType, value);
  return hdr.recordType == 5 && value == 300;
}

// An instance from the module's class object.
ISTSLV3* InstanceFromClassObject() {
  IClassFactory* factory = nullptr;
  if (FAILED(
          DllGetClassObject(CLSID_TSLV, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    return nullptr;
  }
  ISTSLV3* tslv = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_ISTSLV3, reinterpret_cast<void**>(&tslv));
  factory->Release();
  return SUCCEEDED(hr) ? tslv : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 10;
  ISTSLV3* tslv = InstanceFromClassObject();
  if (tslv == nullptr || !RoundTrip(tslv)) return 2;
  if (DllCanUnloadNow() != S_OK) return 3;
  tslv = InstanceFromClassObject();
  if (tslv == nullptr || !FileRoundTrip(tslv, argv[1])) return 6;

  HRESULT hr = CoCreateInstance(CLSID_TSLV, nullptr, CLSCTX_INPROC_SERVER, IID_ISTSLV3,
                                reinterpret_cast<void**>(&tslv));
  if (FAILED(hr)) {
    std::printf("CoCreateInstance failed: %s\n", tslv::DescribeHresult(hr).c_str());
    return 4;
  }
  return RoundTrip(tslv) && DllCanUnloadNow() == S_OK ? 0 : 5;
}
