// What keeps the module loaded: instances, references to the class object
// beyond the table's own, and LockServer.
#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "server_fixture.h"

namespace {

class ModuleLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, DllCanUnloadNow()) << "an earlier test left a lock"; }
};

TEST_F(ModuleLifetimeTest, ClassObjectReferencesHoldTheModuleOnce) {
  IClassFactory* factory = GetFactory();
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  IClassFactory* again = GetFactory();
  factory->AddRef();
  EXPECT_EQ(1, LockCount());
  factory->Release();
  again->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow()) << "the table still keeps the class object";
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
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory->Release();
  EXPECT_EQ(-1, LockCount());
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory = GetFactory();
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
