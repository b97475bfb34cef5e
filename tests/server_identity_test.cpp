// Identity of instances: which pointer answers which interface, reference
// counts, aggregation, creation's failures and teardown.
#include <gtest/gtest.h>

#include <iterator>

#include <tslv/tslv.h>

#include "server/test_seams.h"
#include "server_fixture.h"
#include "test_stream.h"

namespace {

// A null outer unknown makes the instance a plain one, counting on itself. The reference handed
// out through ppv belongs to the caller, who must release it.
HRESULT CreatePlain(REFIID riid, void** ppv) {
  return CSSTSLV::_CreatorClass::CreateInstance(nullptr, riid, ppv);
}

// Each test gets an instance with one reference and must be back at one when it ends. A test that
// leaks a reference, or drops one too many, fails in TearDown rather than at the faulty call.
class PlainInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    locks_before_ = LockCount();
    ASSERT_EQ(S_OK, CreatePlain(IID_ISTSLV3, Out(&tslv_)));
    ASSERT_EQ(1u, RefCount(tslv_));
  }
  void TearDown() override {
    // This Release destroys the instance. The lock count is compared after it, because a living
    // instance holds one module lock.
    EXPECT_EQ(0u, tslv_->Release());
    EXPECT_EQ(locks_before_, LockCount());
  }

  ISTSLV3* tslv_ = nullptr;
  LONG locks_before_ = 0;
};

TEST_F(PlainInstanceTest, OnePointerServesTheThreeInterfacesAndIUnknown) {
  const IID* asked[] = {&IID_ISTSLV3, &IID_ISTSLV2, &IID_ISTSLV, &IID_IUnknown};
  // Starts at the fixture's own reference and rises with each answer: 2, 3, 4, then 5 after the
  // fourth.
  ULONG expected_count = 1;
  for (const IID* iid : asked) {
    void* answer = nullptr;
    ASSERT_EQ(S_OK, tslv_->QueryInterface(*iid, &answer));
    EXPECT_EQ(static_cast<void*>(tslv_), answer);
    EXPECT_EQ(++expected_count, RefCount(tslv_)) << "each answer adds one reference";
  }
  // All four answers were the same pointer, so their references can be given back through tslv_,
  // taking the count from 5 to 1.
  for (size_t i = 0; i < std::size(asked); ++i) tslv_->Release();
  EXPECT_EQ(1u, RefCount(tslv_));
}

TEST_F(PlainInstanceTest, SupportErrorInfoIsAPointerOfItsOwnThatLeadsBackToTheIdentity) {
  ISupportErrorInfo* info = nullptr;
  ASSERT_EQ(S_OK, tslv_->QueryInterface(IID_ISupportErrorInfo, Out(&info)));
  // Casting both sides to void* compares raw addresses, with no interface conversion to adjust
  // either of them.
  EXPECT_NE(static_cast<void*>(tslv_), static_cast<void*>(info));
  // The pointer differs but the count is shared: the reference taken for info shows on tslv_.
  EXPECT_EQ(2u, RefCount(tslv_));

  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, info->QueryInterface(IID_IUnknown, Out(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(tslv_), identity);
  ISTSLV* first = nullptr;
  ASSERT_EQ(S_OK, info->QueryInterface(IID_ISTSLV, Out(&first)));
  EXPECT_EQ(static_cast<ISTSLV*>(tslv_), first);
  // Four references are out here: tslv_, info, identity and first. Releasing identity leaves 3,
  // and releasing first leaves 2.
  EXPECT_EQ(3u, identity->Release());
  EXPECT_EQ(2u, first->Release());

  // Error information is claimed for ISTSLV alone; an interface the object does implement, such as
  // ISTSLV2, gets S_FALSE just like the foreign IStream.
  struct Case {
    const IID* iid;
    HRESULT answer;
  } cases[] = {
      {&IID_ISTSLV, S_OK},      {&IID_ISTSLV2, S_FALSE}, {&IID_ISTSLV3, S_FALSE},
      {&IID_IUnknown, S_FALSE}, {&IID_IStream, S_FALSE}, {&IID_ISupportErrorInfo, S_FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, info->InterfaceSupportsErrorInfo(*c.iid));
  EXPECT_EQ(1u, info->Release());
}

TEST_F(PlainInstanceTest, UnknownInterfaceAndNullOutPointer) {
  // Pointing the variable at itself makes it non-null, so the null found after the failed query
  // must have been written by QueryInterface.
  void* answer = &answer;
  EXPECT_EQ(E_NOINTERFACE, tslv_->QueryInterface(IID_IStream, &answer));
  EXPECT_EQ(nullptr, answer);
  EXPECT_EQ(E_NOINTERFACE, tslv_->QueryInterface(IID_IClassFactory, &answer));
  // A class identifier has the same type as an interface identifier, so it can be asked for, but
  // it names no interface.
  EXPECT_EQ(E_NOINTERFACE, tslv_->QueryInterface(CLSID_TSLV, &answer));
  EXPECT_EQ(E_POINTER, tslv_->QueryInterface(IID_ISTSLV, nullptr));
  // Neither the refused queries nor the one with a null out pointer may leave a reference behind.
  EXPECT_EQ(1u, RefCount(tslv_));
}

TEST(InstanceCreatorTest, HandsOutWhatTheTableHoldsAndDestroysTheRest) {
  struct Case {
    const IID* iid;
    HRESULT result;
  } cases[] = {
      {&IID_ISTSLV3, S_OK},          {&IID_ISTSLV, S_OK},
      {&IID_IUnknown, S_OK},         {&IID_ISupportErrorInfo, S_OK},
      {&IID_IStream, E_NOINTERFACE}, {&IID_IClassFactory, E_NOINTERFACE},
  };
  const LONG before = LockCount();
  TestOuter outer;
  for (const Case& c : cases) {
    IUnknown* made = &outer;  // anything but null
    EXPECT_EQ(c.result, CreatePlain(*c.iid, Out(&made)));
    if (c.result == S_OK) {
      ASSERT_NE(nullptr, made);
      EXPECT_EQ(before + 1, LockCount());
      // Whichever interface was asked for, the creator hands out exactly one reference, so a
      // single Release ends the instance and returns its lock.
      EXPECT_EQ(0u, made->Release());
    } else {
      EXPECT_EQ(nullptr, made);
    }
    EXPECT_EQ(before, LockCount());
  }
  EXPECT_EQ(E_POINTER, CreatePlain(IID_ISTSLV3, nullptr));
  // The null out pointer is refused in aggregated creation too, and the lock count below shows
  // that neither call left an instance.
  EXPECT_EQ(E_POINTER, CSSTSLV::_CreatorClass::CreateInstance(&outer, IID_IUnknown, nullptr));
  EXPECT_EQ(before, LockCount());
}

TEST(InstanceCreatorTest, ALockThatCannotBeSetUpLeavesNothingBehind) {
  const LONG before = LockCount();
  TestOuter outer;
  // Runs the same failure through both ways of creating an instance, plain with a null outer and
  // aggregated with a real one.
  for (IUnknown* outer_unknown :
       {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(&outer)}) {
    // Armed anew on each pass, as a setting of 1 covers one lock setup and each pass makes one
    // creation attempt.
    tslv::test_seams::FailNextLockSetups(1);
    IUnknown* made = &outer;
    EXPECT_EQ(E_OUTOFMEMORY,
              CSSTSLV::_CreatorClass::CreateInstance(outer_unknown, IID_IUnknown, Out(&made)));
    EXPECT_EQ(nullptr, made);
    EXPECT_EQ(before, LockCount());
  }
  // Any reference the failed aggregated creation took on the outer object must have been given
  // back.
  EXPECT_EQ(1, outer.refs);
  // The seam is state outside this test, so it is set to 0 to keep a failure from reaching later
  // tests.
  tslv::test_seams::FailNextLockSetups(0);
}

// A stream that calls back into the instance holding it each time it is
// released, as a stream shared with its host may.
class CallingBackStream : public TestStream {
 public:
  // Holds no reference of its own. While it is null, Release acts as the base class does.
  IUnknown* instance = nullptr;
  ULONG add_ref_answer = 0;
  ULONG release_answer = 0;

  ULONG STDMETHODCALLTYPE Release() override {
    if (instance != nullptr) {
      // The calls are made before the base Release, while the instance is still inside its own
      // teardown.
      add_ref_answer = instance->AddRef();
      release_answer = instance->Release();
    }
    return TestStream::Release();
  }
};

TEST(InstanceTeardownTest, CallsDuringTeardownDoNotStartASecondDestruction) {
  const LONG before = LockCount();
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreatePlain(IID_ISTSLV3, Out(&tslv)));
  CallingBackStream stream;
  ASSERT_EQ(S_OK, tslv->init(&stream));
  // Set after init, so that a Release made while the stream is being taken in would not call back.
  stream.instance = tslv;

  EXPECT_EQ(0u, tslv->Release());
  // The calls came while the object went, on its guarded count.
  EXPECT_EQ(static_cast<ULONG>(kDestructionGuardCount) + 1, stream.add_ref_answer);
  // The nested Release falls back to the guard value, not to zero. Reaching zero here would start
  // a second destruction inside the first.
  EXPECT_EQ(static_cast<ULONG>(kDestructionGuardCount), stream.release_answer);
  EXPECT_EQ(0, stream.refs());
  EXPECT_EQ(before, LockCount());
}

// Holds an instance aggregated by outer_. The test keeps inner_, the inner unknown, whose count
// alone decides how long the instance lives; outer_ merely counts what is delegated to it.
class AggregatedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    locks_before_ = LockCount();
    ASSERT_EQ(S_OK, CSSTSLV::_CreatorClass::CreateInstance(&outer_, IID_IUnknown, Out(&inner_)));
    // TestOuter forwards queries through this pointer, and it can be set only once creation has
    // returned. Before that, outer_ answers nothing but IUnknown.
    outer_.inner = inner_;
    ASSERT_NE(static_cast<IUnknown*>(&outer_), inner_);
    ASSERT_EQ(1, outer_.refs) << "making the aggregate takes no reference on the outer object";
    ASSERT_EQ(locks_before_ + 1, LockCount());
  }
  void TearDown() override {
    // The last inner reference ends the instance, whatever the count of outer_ says.
    EXPECT_EQ(0u, inner_->Release());
    EXPECT_EQ(locks_before_, LockCount());
  }

  TestOuter outer_;
  IUnknown* inner_ = nullptr;
  LONG locks_before_ = 0;
};

TEST_F(AggregatedInstanceTest, TheComponentsPointersCountOnTheOuterObject) {
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, inner_->QueryInterface(IID_ISTSLV3, Out(&tslv)));
  EXPECT_EQ(2, outer_.refs) << "the reference handed out is the outer object's";
  EXPECT_EQ(1u, RefCount(inner_));

  // From 2, this AddRef takes the outer count to 3 while the inner count stays at 1; the Release
  // below brings it back to 2.
  EXPECT_EQ(3u, tslv->AddRef());
  EXPECT_EQ(3, outer_.refs);
  EXPECT_EQ(1u, RefCount(inner_));
  EXPECT_EQ(2u, tslv->Release());

  IUnknown* identity = nullptr;
  // The query is delegated to the outer object, which answers IUnknown with itself. A client
  // therefore sees one identity for the whole aggregate.
  ASSERT_EQ(S_OK, tslv->QueryInterface(IID_IUnknown, Out(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer_), identity);
  EXPECT_EQ(3, outer_.refs);
  identity->Release();

  ISupportErrorInfo* info = nullptr;
  // This query goes out to TestOuter and back in through its inner pointer, yet the reference
  // still lands on the outer count, as the Release returning 2 shows.
  ASSERT_EQ(S_OK, tslv->QueryInterface(IID_ISupportErrorInfo, Out(&info)));
  EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_ISTSLV));
  EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_ISTSLV3));
  EXPECT_EQ(2u, info->Release());

  // The component inside works as a plain one does.
  ULONG size = 0;
  EXPECT_EQ(S_OK, tslv->initWrite());
  EXPECT_EQ(S_OK, tslv->startRecord(5, CSSTSLV::kDefaultSchema));
  EXPECT_EQ(S_OK, tslv->saveByte(0x41));
  EXPECT_EQ(S_OK, tslv->endRecord());
  EXPECT_EQ(S_OK, tslv->Size(&size));
  // Two header bytes, one length byte and the saved byte make 4.
  EXPECT_EQ(4u, size);

  // The 1 left is the count TestOuter starts with.
  EXPECT_EQ(1u, tslv->Release());
  EXPECT_EQ(1u, RefCount(inner_));
}

TEST_F(AggregatedInstanceTest, TheInnerUnknownCountsOnItsOwn) {
  IUnknown* again = nullptr;
  // The inner unknown must answer IUnknown with itself and not with the outer object; otherwise
  // its holder could not control the lifetime of the instance.
  ASSERT_EQ(S_OK, inner_->QueryInterface(IID_IUnknown, Out(&again)));
  EXPECT_EQ(inner_, again);
  // The inner count rises to 2 with outer_ still at 1, the reverse of what the component's
  // interface pointers do.
  EXPECT_EQ(2u, RefCount(inner_));
  EXPECT_EQ(1, outer_.refs);
  EXPECT_EQ(1u, again->Release());

  void* answer = &answer;
  EXPECT_EQ(E_NOINTERFACE, inner_->QueryInterface(IID_IStream, &answer));
  EXPECT_EQ(nullptr, answer);
  EXPECT_EQ(E_POINTER, inner_->QueryInterface(IID_IUnknown, nullptr));
}

TEST(AggregatedCreationTest, AnInterfaceTheTableLacksDestroysTheAggregate) {
  const LONG before = LockCount();
  TestOuter outer;
  IUnknown* made = &outer;
  // Creation gets as far as asking the new aggregate for IStream. The refusal must destroy it,
  // clear the out pointer and leave both the module lock and the outer count as they were.
  EXPECT_EQ(E_NOINTERFACE, CSSTSLV::_CreatorClass::CreateInstance(&outer, IID_IStream, Out(&made)));
  EXPECT_EQ(nullptr, made);
  EXPECT_EQ(before, LockCount());
  EXPECT_EQ(1, outer.refs);
}

}  // namespace
