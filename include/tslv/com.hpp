// The C++ layer over the component's interfaces: instances of the
// component, and readers and writers that go through one, of a host's
// IStream or of bytes in memory. Includes the platform's declarations
// (<tslv/tslv.h>); <tslv/tslv.hpp> alone needs none of them.
//
//   tslv::Reader reader = tslv::com::reader(stream);          // an IStream
//   tslv::Writer writer = tslv::com::writer(tslv::create_registered_instance());
#ifndef TSLV_COM_HPP_
#define TSLV_COM_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstdint>
#include <memory>
#include <span>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>
#include <tslv/cpp/detail/com_read.hpp>
#include <tslv/cpp/detail/com_streams.hpp>
#include <tslv/cpp/detail/com_write.hpp>
#include <tslv/tslv.hpp>

namespace tslv {

/// One instance of the component, reached through its newest interface.
using Instance = ComPtr<ISTSLV3>;

namespace detail {

using GetClassObjectFunction = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);

// The class object export of the module. On Windows the module's exports
// serve COM's loader and are left out of its import library, so the module
// is found by name (loaded already, beside the program, or on the path); a
// program that links the module's objects whole has the export itself.
inline GetClassObjectFunction ModuleGetClassObject() {
#ifdef _WIN32
  static const GetClassObjectFunction function = []() -> GetClassObjectFunction {
    HMODULE module = GetModuleHandleW(L"tslv.dll");
    if (module == nullptr) module = LoadLibraryW(L"tslv.dll");
    FARPROC found = module ? GetProcAddress(module, "DllGetClassObject") : nullptr;
    if (found == nullptr) return &DllGetClassObject;
    return reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void (*)()>(found));
  }();
  return function;
#else
  return &DllGetClassObject;
#endif
}

}  // namespace detail

/// An instance from the module itself, through its class object; no
/// registration needed.
inline Instance create_instance() {
  ComPtr<IClassFactory> factory;
  HRESULT hr = detail::ModuleGetClassObject()(CLSID_TSLV, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) throw Error(Fault::failure, hr, "the module gave no class object");
  Instance instance;
  hr = factory->CreateInstance(nullptr, IID_ISTSLV3, instance.put_void());
  if (FAILED(hr)) throw Error(Fault::failure, hr, "the class object made no instance");
  return instance;
}

/// An instance of the registered class, from whichever module registration
/// names (on Windows, after CoInitializeEx).
inline Instance create_registered_instance() {
  Instance instance;
  HRESULT hr =
      CoCreateInstance(CLSID_TSLV, nullptr, CLSCTX_INPROC_SERVER, IID_ISTSLV3, instance.put_void());
  if (FAILED(hr)) throw Error(Fault::failure, hr, "the registered class made no instance");
  return instance;
}

/// Readers and writers that go through an instance of the component.
namespace com {

/// Reads the host's stream from where it stands, moving it as it reads.
inline Reader reader(IStream* stream, Instance instance = create_instance()) {
  if (stream == nullptr) throw Error(Fault::misuse, "a reader of no stream");
  auto backend =
      std::make_unique<detail::ComReadCursor>(std::move(instance), ComPtr<IStream>::share(stream));
  return Reader(new detail::ReadState(std::move(backend)));
}
/// Reads the bytes in place through the component; they must outlive the
/// reader.
inline Reader reader(std::span<const std::uint8_t> bytes, Instance instance = create_instance()) {
  const auto stream =
      ComPtr<IStream>::adopt(detail::MemoryInput::Create(bytes.data(), bytes.size()));
  return reader(stream.get(), std::move(instance));
}

/// Writes into the instance's own memory; bytes() gives the finished records.
inline Writer writer(Instance instance = create_instance()) {
  auto backend = std::make_unique<detail::ComWriteBackend>(std::move(instance), nullptr);
  return Writer(new detail::WriteState(std::move(backend)));
}
/// Writes into the host's stream from where it stands; each top-level
/// record goes there as it ends.
inline Writer writer(IStream* stream, Instance instance = create_instance()) {
  if (stream == nullptr) throw Error(Fault::misuse, "a writer into no stream");
  auto backend = std::make_unique<detail::ComWriteBackend>(std::move(instance),
                                                           ComPtr<IStream>::share(stream));
  return Writer(new detail::WriteState(std::move(backend)));
}

}  // namespace com
}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_COM_HPP_
