// What keeps the module loaded: instances, references to the class object
// beyond the table's own, and LockServer.
#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "server/in_process_server.h"
#include "server_fixture.h"

namespace {

// The lock count belongs to the module, not to a test, so a lock left behind would spoil the tests
// that follow. A failed ASSERT in SetUp keeps the test body from running on a wrong count.
class ModuleLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, DllCanUnloadNow()) << "an earlier test left a lock"; }
};

TEST_F(ModuleLifetimeTest, ClassObjectReferencesHoldTheModuleOnce) {
  IClassFactory* factory = GetFactory();
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  // Two GetFactory calls and an AddRef leave three references to one object, yet the count is 1:
  // the first reference beyond the table's own takes the lock and the last one gives it back.
  IClassFactory* again = GetFactory();
  factory->AddRef();
  EXPECT_EQ(1, LockCount());
  factory->Release();
  again->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow()) << "the table still keeps the class object";
  // The pointer is still good after the last Release, because the table's own reference keeps the
  // object alive.
  EXPECT_EQ(factory, GetFactory());
  factory->Release();
}

TEST_F(ModuleLifetimeTest, EachLivingInstanceHoldsTheModule) {
  IClassFactory* factory = GetFactory();
  ASSERT_NE(nullptr, factory);
  ISTSLV3* plain = nullptr;
  IUnknown* inner = nullptr;
  TestOuter outer;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ISTSLV3, Out(&plain)));
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, Out(&inner)));
  // Released before counting, so that the 2 stands for the two instances alone.
  factory->Release();
  EXPECT_EQ(2, LockCount());

  EXPECT_EQ(0u, plain->Release());
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST_F(ModuleLifetimeTest, LockServerCountsEveryCall) {
  IClassFactory* factory = GetFactory();
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory = GetFactory();
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory = GetFactory();
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST_F(ModuleLifetimeTest, AnUnbalancedUnlockIsNotRefused) {
  IClassFactory* factory = GetFactory();
  ASSERT_NE(nullptr, factory);
  // The count goes from 0 to -1, and the unload check then answers S_FALSE, since it wants exactly
  // zero.
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory->Release();
  EXPECT_EQ(-1, LockCount());
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory = GetFactory();
  // Brings the count back to 0, which the next test's SetUp depends on.
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// At unload both the entry point and the module object's destructor ask for
// termination; only the first does anything.
TEST(ModuleObjectTest, IsTerminatedOnceThoughAskedTwice) {
  // Constructing the local module redirects this global, so the real module's pointer is kept and
  // put back at the end.
  CAtlModule* const module_object = _pAtlModule;
  {
    class Module : public CAtlDllModuleT<Module> {};
    Module module;
    EXPECT_NE(0u, module.cbSize);
    EXPECT_TRUE(module.m_csStaticDataInitAndTypeInfo.IsInitialized());
    module.DllMain(DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(0u, module.cbSize);
    EXPECT_FALSE(module.m_csStaticDataInitAndTypeInfo.IsInitialized());
    // A second termination would remove the lock again.
    ASSERT_EQ(S_OK, module.m_csStaticDataInitAndTypeInfo.Init());
    module.Term();
    EXPECT_TRUE(module.m_csStaticDataInitAndTypeInfo.IsInitialized());
    // The lock was set up again by hand, so it is removed by hand: the destructor's own
    // termination does nothing once cbSize is 0.
    module.m_csStaticDataInitAndTypeInfo.Term();
  }
  _pAtlModule = module_object;
}

}  // namespace
