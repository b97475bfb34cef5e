// A tiny in-process server for the loader's tests: its one class hands out
// plain IUnknown objects and counts the living ones.
#include <atomic>

#include <tslv/platform/types.h>
#include <tslv/platform/unknwn.h>

namespace {

// Raised and lowered by Counted's constructor and destructor, and read by DllCanUnloadNow to
// decide whether the module may go.
std::atomic<int> g_objects{0};

// {5D1C7E2A-6B44-4F0B-9C1E-2F7A8B3C4D51}
const CLSID kCountingClass = {
    0x5D1C7E2A, 0x6B44, 0x4F0B, {0x9C, 0x1E, 0x2F, 0x7A, 0x8B, 0x3C, 0x4D, 0x51}};

// Compares all 16 bytes; a GUID has no padding, so bytewise equality is exact.
bool Same(REFGUID a, REFGUID b) {
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  for (unsigned i = 0; i < sizeof(GUID); ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

const IID kUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The count starts at 0, so whoever creates an object must take a reference before using it.
class Counted : public IUnknown {
 public:
  Counted() { ++g_objects; }
  virtual ~Counted() { --g_objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!Same(riid, kUnknown)) {
      *ppv = nullptr;
      return static_cast<HRESULT>(0x80004002u);
    }
    *ppv = this;
    AddRef();
    return 0;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ no longer exists after the delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> refs_{0};
};

// Has a single static instance that is never deleted, so the reference counts are constants and
// QueryInterface need not call AddRef. References to it don't keep the module loaded.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!Same(riid, kUnknown) && !Same(riid, kClassFactory)) {
      *ppv = nullptr;
      return static_cast<HRESULT>(0x80004002u);
    }
    *ppv = static_cast<IClassFactory*>(this);
    return 0;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (outer != nullptr) return static_cast<HRESULT>(0x80040110u);
    Counted* object = new Counted;
    // Holds the object during the query. On success the count goes 1, 2, 1 and the caller owns the
    // last reference; on failure it goes 1, 0, and Release deletes the object, so g_objects
    // returns to its earlier value.
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  // Accepts the call without counting it, so living objects alone decide whether the module can
  // unload.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return 0; }
};

Factory g_factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
  if (!Same(rclsid, kCountingClass)) {
    *ppv = nullptr;
    return static_cast<HRESULT>(0x80040111u);
  }
  // An unsupported interface is refused by the factory's own QueryInterface, and that code goes
  // straight to the caller.
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // 0 is S_OK, meaning the module may be unloaded; 1 is S_FALSE.
  return g_objects.load() == 0 ? 0 : 1;
}
