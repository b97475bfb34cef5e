// The class object: how it is made, cached and counted, what it creates,
// and the lookup that hands it out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include <tslv/tslv.h>

#include "server/class_table.h"
#include "server/test_seams.h"
#include "server_fixture.h"

namespace {

// The reference total is traced by hand: two GetFactory calls and one DllGetClassObject call each
// hand out a reference, which with the table's own makes 4. Three releases then bring it to 1, so
// the last Release must answer 1 and not 0.
TEST(ClassObjectTest, EveryRequestGetsTheOneCachedObject) {
  IClassFactory* first = GetFactory();
  IClassFactory* second = GetFactory();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, second);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_TSLV, IID_IUnknown, Out(&unknown)));
  // Both are compared as IUnknown, since COM identity is defined on that pointer.
  EXPECT_EQ(static_cast<IUnknown*>(first), unknown);
  // The table's reference and the three handed out.
  EXPECT_EQ(4u, RefCount(first));
  unknown->Release();
  second->Release();
  EXPECT_EQ(1u, first->Release()) << "the table keeps its reference";
}

// The first two rows name the served class but an interface its class object lacks; the other
// three pass GUIDs that are no served class, even though two of them are known identifiers of
// another kind. The lock count is checked after each row, so a failed lookup can't leave the
// module held.
TEST(ClassObjectTest, LookupFailuresLeaveANullPointer) {
  struct Case {
    const CLSID* clsid;
    const IID* iid;
    HRESULT result;
  } cases[] = {
      {&CLSID_TSLV, &IID_IStream, E_NOINTERFACE},
      {&CLSID_TSLV, &IID_ISTSLV3, E_NOINTERFACE},
      {&GUID_NULL, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {&IID_ISTSLV, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {&LIBID_QuorvelTSLVLib, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
  };
  const LONG before = LockCount();
  for (const Case& c : cases) {
    // Starts as a non-null value, so the null seen afterwards must have been written by the call.
    void* answer = &answer;
    EXPECT_EQ(c.result, DllGetClassObject(*c.clsid, *c.iid, &answer));
    EXPECT_EQ(nullptr, answer);
    EXPECT_EQ(before, LockCount());
  }
  EXPECT_EQ(E_POINTER, DllGetClassObject(CLSID_TSLV, IID_IClassFactory, nullptr));
}

TEST(ClassObjectTest, CreatesPlainInstancesAndAggregatesOnlyAsTheirInnerUnknown) {
  IClassFactory* factory = GetFactory();
  ASSERT_NE(nullptr, factory);
  // Taken after GetFactory, so whatever hold that reference has on the module is already in the
  // baseline and later differences come from instances alone.
  const LONG before = LockCount();
  TestOuter outer;

  void* made = &made;
  // With an outer object only IUnknown may be asked for, because the outer needs the inner's own
  // unknown to control its lifetime. The refusal must leave the outer's count at 1.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_ISTSLV3, &made));
  EXPECT_EQ(nullptr, made);
  EXPECT_EQ(before, LockCount());
  EXPECT_EQ(1, outer.refs);
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_ISTSLV3, nullptr));

  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, Out(&inner)));
  outer.inner = inner;
  ISTSLV3* contained = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_ISTSLV3, Out(&contained)));
  EXPECT_EQ(2, outer.refs) << "what the inner unknown hands out counts on the outer object";
  // This Release goes to the outer object, taking it from 2 back to 1. The inner unknown keeps a
  // separate count of 1, which is why its own Release below reaches 0 and destroys the instance.
  contained->Release();
  EXPECT_EQ(before + 1, LockCount());
  EXPECT_EQ(0u, inner->Release());

  ISTSLV3* plain = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ISTSLV3, Out(&plain)));
  EXPECT_EQ(1u, RefCount(plain));
  EXPECT_EQ(0u, plain->Release());
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IStream, &made));
  EXPECT_EQ(nullptr, made);
  EXPECT_EQ(before, LockCount());
  factory->Release();
}

TEST(ClassObjectTest, QueryInterfaceAnswersIClassFactoryAndIUnknownOnly) {
  IClassFactory* factory = GetFactory();
  ASSERT_NE(nullptr, factory);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, factory->QueryInterface(IID_IUnknown, Out(&unknown)));
  EXPECT_EQ(static_cast<IUnknown*>(factory), unknown);
  unknown->Release();
  void* answer = &answer;
  EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_ISTSLV3, &answer));
  EXPECT_EQ(nullptr, answer);
  EXPECT_EQ(E_POINTER, factory->QueryInterface(IID_IClassFactory, nullptr));
  factory->Release();
}

// The class-object creator on its own, outside the class table.
TEST(ClassObjectCreatorTest, FirstReferenceNeverHoldsTheModule) {
  const LONG before = LockCount();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, CSSTSLV::_ClassFactoryCreatorClass::CreateInstance(
                      &CSSTSLV::_CreatorClass::CreateInstance, IID_IClassFactory, Out(&factory)));
  EXPECT_EQ(before, LockCount());
  EXPECT_EQ(2u, factory->AddRef());
  EXPECT_EQ(before + 1, LockCount());
  EXPECT_EQ(3u, factory->AddRef());
  EXPECT_EQ(before + 1, LockCount()) << "further references hold the module once";
  EXPECT_EQ(2u, factory->Release());
  EXPECT_EQ(before + 1, LockCount());
  EXPECT_EQ(1u, factory->Release());
  EXPECT_EQ(before, LockCount());
  EXPECT_EQ(0u, factory->Release());
  EXPECT_EQ(before, LockCount()) << "destroying the class object leaves the count alone";
}

TEST(ClassObjectCreatorTest, FailuresLeaveNothingBehind) {
  const LONG before = LockCount();
  void* made = &made;
  // Arms a single failure, so the first creator call below runs into it and the later ones get
  // past lock setup.
  tslv::test_seams::FailNextLockSetups(1);
  EXPECT_EQ(E_OUTOFMEMORY, CSSTSLV::_ClassFactoryCreatorClass::CreateInstance(
                               &CSSTSLV::_CreatorClass::CreateInstance, IID_IUnknown, &made));
  EXPECT_EQ(nullptr, made);
  made = &made;
  EXPECT_EQ(E_NOINTERFACE, CSSTSLV::_ClassFactoryCreatorClass::CreateInstance(
                               &CSSTSLV::_CreatorClass::CreateInstance, IID_ISTSLV3, &made));
  EXPECT_EQ(nullptr, made);
  EXPECT_EQ(E_POINTER, CSSTSLV::_ClassFactoryCreatorClass::CreateInstance(
                           &CSSTSLV::_CreatorClass::CreateInstance, IID_IUnknown, nullptr));
  EXPECT_EQ(before, LockCount());
  // Disarms the seam, so that no pending failure can reach a later test.
  tslv::test_seams::FailNextLockSetups(0);
}

// A class table of its own, whose class-object creator counts its calls and
// takes its time, so that requests that come together meet inside it.
std::atomic<int> creator_calls{0};
// Only the single-threaded retry test sets this above zero, so testing and decrementing it in two
// steps is enough.
std::atomic<int> creator_failures_left{0};

// Fills the class-object creator slot of the private table's entry and passes on the instance
// creator it is given. Failures are simulated before the real creator runs, so they leave no
// object to clean up.
HRESULT CountingCreator(_ATL_CREATORFUNC* instance_creator, REFIID riid, void** ppv) {
  ++creator_calls;
  // Widens the window in which other threads can find the table entry still empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (creator_failures_left > 0) {
    --creator_failures_left;
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
  return CSSTSLV::_ClassFactoryCreatorClass::CreateInstance(instance_creator, riid, ppv);
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty cache slot;
// the counters are globals and need the reset in SetUp. Member order matters: slots_ points into
// table_ and record_ spans slots_, so record_ must be declared last to be destroyed first, while
// the entries it releases still exist.
class PrivateClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    creator_calls = 0;
    creator_failures_left = 0;
  }

  _ATL_OBJMAP_ENTRY table_[1] = {{&CLSID_TSLV, nullptr, &CountingCreator,
                                  &CSSTSLV::_CreatorClass::CreateInstance, nullptr, nullptr,
                                  nullptr, nullptr}};
  _ATL_OBJMAP_ENTRY* slots_[1] = {&table_[0]};
  CAtlComModule record_{nullptr, std::begin(slots_), std::end(slots_)};
};

TEST_F(PrivateClassTableTest, AFailedCreationIsTriedAgainByTheNextRequest) {
  creator_failures_left = 1;
  void* answer = &answer;
  EXPECT_EQ(E_OUTOFMEMORY,
            AtlComModuleGetClassObject(&record_, CLSID_TSLV, IID_IClassFactory, &answer));
  EXPECT_EQ(nullptr, answer);
  // An empty slot is what lets the next request run the creator again; a cached failure would be
  // permanent.
  EXPECT_EQ(nullptr, table_[0].pCF);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK,
            AtlComModuleGetClassObject(&record_, CLSID_TSLV, IID_IClassFactory, Out(&factory)));
  EXPECT_EQ(static_cast<IUnknown*>(factory), table_[0].pCF);
  // One call that failed and one that succeeded.
  EXPECT_EQ(2, creator_calls.load());
  factory->Release();
}

// If the lookup did not serialize creation, several threads could see the empty slot and each run
// the creator, pushing the call count above 1. Both vectors have their full size before any thread
// starts, so each thread writes its own element and nothing is reallocated.
TEST_F(PrivateClassTableTest, RequestsArrivingTogetherMakeOneClassObject) {
  constexpr int kThreads = 16;
  std::vector<IClassFactory*> answers(kThreads, nullptr);
  std::vector<HRESULT> results(kThreads, E_FAIL);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // No thread passes until all 16 have arrived, which brings the requests close together.
      start.arrive_and_wait();
      results[i] =
          AtlComModuleGetClassObject(&record_, CLSID_TSLV, IID_IClassFactory, Out(&answers[i]));
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, creator_calls.load());
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(S_OK, results[i]);
    EXPECT_EQ(answers[0], answers[i]);
  }
  ASSERT_NE(nullptr, answers[0]);
  // One reference per thread plus the table's own: 16 + 1 = 17.
  EXPECT_EQ(static_cast<ULONG>(kThreads) + 1, RefCount(answers[0]));
  for (IClassFactory* factory : answers) factory->Release();
}

TEST_F(PrivateClassTableTest, TerminationReleasesTheCachedClassObjectOnce) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK,
            AtlComModuleGetClassObject(&record_, CLSID_TSLV, IID_IClassFactory, Out(&factory)));
  // A spare reference: there are now three with the table's, and Term should leave 2. Should a
  // second Term release again, the count would read 1 on a living object instead of the object
  // being gone.
  factory->AddRef();
  record_.Term();
  EXPECT_EQ(nullptr, table_[0].pCF);
  // A zero size marks the record as terminated, which turns a repeated Term into a no-op.
  EXPECT_EQ(0u, record_.cbSize);
  EXPECT_EQ(2u, RefCount(factory)) << "only the table's reference went";
  record_.Term();  // the destructor asks again; nothing more may go
  EXPECT_EQ(2u, RefCount(factory));
  EXPECT_EQ(1u, factory->Release());
  EXPECT_EQ(0u, factory->Release());
}

// Runs the same race through the exported entry point and the module's real table, where an
// earlier test may already have filled the cache.
TEST(ClassObjectThreadsTest, ManyThreadsAskingAtOnceGetTheSameObject) {
  constexpr int kThreads = 32;
  std::vector<IClassFactory*> answers(kThreads, nullptr);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      EXPECT_EQ(S_OK, DllGetClassObject(CLSID_TSLV, IID_IClassFactory, Out(&answers[i])));
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(nullptr, answers[0]);
  for (IClassFactory* factory : answers) EXPECT_EQ(answers[0], factory);
  for (IClassFactory* factory : answers) {
    // A failed request is only recorded by EXPECT_EQ and leaves its slot null, so the cleanup has
    // to skip it.
    if (factory != nullptr) factory->Release();
  }
  // Only the table's reference is left by now, and that one does not hold the module.
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
