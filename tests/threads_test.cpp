// Sixteen threads at once: instances made through one shared class object
// and through each thread's own, each written and read back; AddRef,
// QueryInterface and Release of one shared instance and LockServer from
// every thread at the same time. The counts must come out balanced:
// DllCanUnloadNow says S_OK at the end. The sanitizer build for threads
// watches every access.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <tslv/tslv.h>

#include "component_fixture.h"
#include "server_fixture.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 100;

// One write and read-back on an instance of this thread's own; false where
// anything differs.
bool WriteAndReadBack(IClassFactory* factory, int thread, int round) {
  ISTSLV3* tslv = nullptr;
  if (factory->CreateInstance(nullptr, IID_ISTSLV3, Out(&tslv)) != S_OK) return false;
  const LONG value = thread * 1000 + round;
  bool ok = tslv->initWrite() == S_OK &&
            tslv->startRecord(static_cast<USHORT>(thread), 7) == S_OK &&
            tslv->saveLong(value) == S_OK && tslv->startRecord(2000, 1360) == S_OK &&
            tslv->saveTwip(value) == S_OK && tslv->endRecord() == S_OK && tslv->endRecord() == S_OK;
  BYTE* buffer = nullptr;
  ULONG size = 0;
  ok = ok && tslv->getWriteBuf(&buffer, &size) == S_OK && tslv->initRead(buffer, size) == S_OK;
  CoTaskMemFree(buffer);
  TSLVHeaderDataTag outer{}, inner{};
  VARIANT_BOOL end = VARIANT_FALSE;
  LONG number = 0, twip = 0;
  ok = ok && tslv->loadHeader(&outer, &end) == S_OK && tslv->loadLong(&number, &end) == S_OK &&
       tslv->readHeader(&inner, &end) == S_OK && tslv->loadTwip(&twip, &end) == S_OK;
  ok = ok && outer.recordType == thread && outer.schema == 7 && inner.recordType == 2000 &&
       number == value && twip == value && !end;
  return tslv->Release() == 0 && ok;
}

TEST(ThreadsTest, SixteenThreadsShareTheClassObjectAndOneInstance) {
  IClassFactory* shared_factory = GetFactory();
  ASSERT_NE(nullptr, shared_factory);
  ISTSLV3* shared = nullptr;
  ASSERT_EQ(S_OK, shared_factory->CreateInstance(nullptr, IID_ISTSLV3, Out(&shared)));

  std::atomic<int> waiting{kThreads};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // All start together, so that the calls overlap.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        IClassFactory* own = nullptr;
        const bool use_own = (t + round) % 2 == 0;
        if (use_own && DllGetClassObject(CLSID_TSLV, IID_IClassFactory, Out(&own)) != S_OK) {
          ++failures;
          continue;
        }
        IClassFactory* factory = use_own ? own : shared_factory;
        if (factory->LockServer(TRUE) != S_OK) ++failures;
        if (!WriteAndReadBack(factory, t, round)) ++failures;

        shared->AddRef();
        ISTSLV* first = nullptr;
        ISupportErrorInfo* info = nullptr;
        IUnknown* identity = nullptr;
        if (shared->QueryInterface(IID_ISTSLV, Out(&first)) != S_OK ||
            shared->QueryInterface(IID_ISupportErrorInfo, Out(&info)) != S_OK ||
            shared->QueryInterface(IID_IUnknown, Out(&identity)) != S_OK) {
          ++failures;
        }
        if (first != nullptr) first->Release();
        if (info != nullptr) info->Release();
        if (identity != nullptr) identity->Release();
        shared->Release();

        if (factory->LockServer(FALSE) != S_OK) ++failures;
        if (own != nullptr) own->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(1u, RefCount(shared));
  EXPECT_EQ(0u, shared->Release());
  shared_factory->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
