// Loading in-process servers from their registration.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "registry_fixture.h"

namespace tslv::testing {
namespace {

// The class of the counting server module.
const CLSID kCountingClass = {
    0x5D1C7E2A, 0x6B44, 0x4F0B, {0x9C, 0x1E, 0x2F, 0x7A, 0x8B, 0x3C, 0x4D, 0x51}};

class ComLoaderTest : public TempRegistryTest {
 protected:
  // Creating a key that exists just opens it, so a second call replaces the path and a test can
  // repoint the class at another module.
  static void RegisterServerPath(const std::string& path) {
    OLECHAR text[39];
    // 38 characters of braced GUID text plus the terminator.
    ASSERT_EQ(39, StringFromGUID2(kCountingClass, text, 39));
    const std::u16string key = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
    // Widens byte by byte, which is right only for ASCII paths.
    const std::u16string value(path.begin(), path.end());
    HKEY server = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &server, nullptr));
    // A null name sets the key's default value. The size is in bytes and includes the terminator:
    // a 10-character path gives (10 + 1) * 2 = 22.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(server, nullptr, 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>((value.size() + 1) * 2)));
    RegCloseKey(server);
  }
  static bool Loaded(const char* path) {
    // RTLD_NOLOAD never loads the module, it only finds one already resident. A handle it returns
    // still adds a reference, so without the dlclose this check would itself keep the module
    // loaded.
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
  }
};

TEST_F(ComLoaderTest, CreatesFromTheRegisteredModuleAndUnloadsItOnlyWhenUnused) {
  RegisterServerPath(TSLV_COUNTING_SERVER);
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(kCountingClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)));
  ASSERT_NE(nullptr, object);
  EXPECT_TRUE(Loaded(TSLV_COUNTING_SERVER));
  // A living object keeps its module.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Loaded(TSLV_COUNTING_SERVER));
  // Reaching 0 destroys the object, so the server's DllCanUnloadNow now answers S_OK and the next
  // sweep may unload it.
  EXPECT_EQ(0u, object->Release());
  CoFreeUnusedLibraries();
  EXPECT_FALSE(Loaded(TSLV_COUNTING_SERVER));
}

// Each step changes only the registration or the request, moving the failure one stage further: no
// registration, no matching context, no file, no entry point, and lastly a refusal by the server.
TEST_F(ComLoaderTest, ReportsWhyNoClassObjectCameBack) {
  void* object = &object;
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(kCountingClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
  EXPECT_EQ(nullptr, object);

  RegisterServerPath(TSLV_COUNTING_SERVER);
  // The class is registered by now, but the context lacks the in-process bit, so the
  // InprocServer32 entry doesn't count.
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoGetClassObject(kCountingClass, 0x4, nullptr, IID_IClassFactory, &object));
  RegisterServerPath(std::string(TSLV_COUNTING_SERVER) + ".missing");
  EXPECT_EQ(CO_E_DLLNOTFOUND, CoGetClassObject(kCountingClass, CLSCTX_INPROC_SERVER, nullptr,
                                               IID_IClassFactory, &object));
  RegisterServerPath(TSLV_NOT_A_SERVER);
  EXPECT_EQ(CO_E_ERRORINDLL, CoGetClassObject(kCountingClass, CLSCTX_INPROC_SERVER, nullptr,
                                              IID_IClassFactory, &object));
  // The module had to be loaded to find that it lacks DllGetClassObject, so the loader must close
  // it again on this path.
  EXPECT_FALSE(Loaded(TSLV_NOT_A_SERVER));
  // The server's own answer comes back unchanged.
  RegisterServerPath(TSLV_COUNTING_SERVER);
  EXPECT_EQ(E_NOINTERFACE,
            CoGetClassObject(kCountingClass, CLSCTX_INPROC_SERVER, nullptr, IID_IStream, &object));
  // The refused request still loaded the server; with no living objects, this lets it go before
  // the next test.
  CoFreeUnusedLibraries();
}

}  // namespace
}  // namespace tslv::testing
