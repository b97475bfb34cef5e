// The built module as a host that loads it at run time sees it: its exports
// found by name, an instance made and used through them, and a clean unload.
// This program links nothing of the module; everything comes through dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <tslv/tslv.h>

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT (*)();

TEST(ModuleLoadTest, LoadCreateUseAndUnload) {
  void* module = dlopen(TSLV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();

  auto get_class_object =
      reinterpret_cast<GetClassObjectFunction>(dlsym(module, "DllGetClassObject"));
  auto can_unload_now = reinterpret_cast<CanUnloadNowFunction>(dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(nullptr, get_class_object);
  ASSERT_NE(nullptr, can_unload_now);
  EXPECT_EQ(nullptr, dlsym(module, "DllMain")) << "the entry point is the module's own";
  auto clsid = static_cast<const CLSID*>(dlsym(module, "CLSID_TSLV"));
  auto iid_factory = static_cast<const IID*>(dlsym(module, "IID_IClassFactory"));
  auto iid_tslv3 = static_cast<const IID*>(dlsym(module, "IID_ISTSLV3"));
  ASSERT_NE(nullptr, clsid);
  ASSERT_NE(nullptr, iid_factory);
  ASSERT_NE(nullptr, iid_tslv3);

  EXPECT_EQ(S_OK, can_unload_now()) << "a freshly loaded module";
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, get_class_object(*clsid, *iid_factory, reinterpret_cast<void**>(&factory)));
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *iid_tslv3, reinterpret_cast<void**>(&tslv)));
  factory->Release();
  EXPECT_EQ(S_FALSE, can_unload_now());

  ULONG size = 0;
  EXPECT_EQ(S_OK, tslv->initWrite());
  EXPECT_EQ(S_OK, tslv->startRecord(5, 1360));
  EXPECT_EQ(S_OK, tslv->saveLong(300));
  EXPECT_EQ(S_OK, tslv->endRecord());
  EXPECT_EQ(S_OK, tslv->Size(&size));
  EXPECT_EQ(7u, size);
  EXPECT_EQ(0u, tslv->Release());
  EXPECT_EQ(S_OK, can_unload_now());

  // The class table still holds the class object; unloading releases it
  // and tears the module down.
  ASSERT_EQ(0, dlclose(module)) << dlerror();
  EXPECT_EQ(nullptr, dlopen(TSLV_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD))
      << "the module stayed loaded";
}

}  // namespace
