/*
 * Turns the component's and the platform's HRESULT failures into exceptions and hands results back
 * as owning C++ values.
 */
#include "tools/inspect/component.h"

#include <string>

#include <tslv/hresult_text.h>

namespace tslv::inspect {

ComponentError::ComponentError(const char* what, HRESULT hr)
    : std::runtime_error(std::string(what) + " failed: " + DescribeHresult(hr)), code_(hr) {}

ComPtr<ISTSLV3> CreateComponent() {
  ComPtr<IClassFactory> factory;
  // Calling the module's entry point directly needs no registry entry for the class.
  HRESULT hr = DllGetClassObject(CLSID_TSLV, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) throw ComponentError("DllGetClassObject", hr);
  ComPtr<ISTSLV3> instance;
  hr = factory->CreateInstance(nullptr, IID_ISTSLV3, instance.put_void());
  if (FAILED(hr)) throw ComponentError("CreateInstance", hr);
  return instance;
}

std::vector<std::uint8_t> WriteBuffer(ISTSLV3* writer) {
  BYTE* buffer = nullptr;
  ULONG size = 0;
  const HRESULT hr = writer->getWriteBuf(&buffer, &size);
  std::vector<std::uint8_t> bytes;
  if (SUCCEEDED(hr)) bytes.assign(buffer, buffer + size);
  // Freed before the throw so that neither outcome leaks the buffer; a null pointer is allowed
  // here.
  CoTaskMemFree(buffer);
  if (FAILED(hr)) throw ComponentError("getWriteBuf", hr);
  return bytes;
}

ComPtr<IStream> StreamOver(std::span<const std::uint8_t> bytes) {
  ComPtr<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  if (FAILED(hr)) throw ComponentError("CreateStreamOnHGlobal", hr);
  if (!bytes.empty()) {
    ULONG written = 0;
    hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Also catches a size the ULONG cast cut down: 2^32 + 5 bytes would write 5, which differs
    // from the full size.
    if (FAILED(hr) || written != bytes.size())
      throw ComponentError("Write", FAILED(hr) ? hr : E_OUTOFMEMORY);
  }
  // The position is left after the written bytes, so a sequential reader must seek to the start
  // first.
  return stream;
}

}  // namespace tslv::inspect
