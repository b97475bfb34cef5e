// The base every stream of the project stands on: which interfaces it
// answers, how each lifetime counts, and what each family of streams
// answers for the calls a stream does not carry out.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <tslv/stream_base.h>
#include <tslv/tslv.h>

namespace {

using tslv::StreamAnswers;
using tslv::StreamLifetime;

// ULARGE_INTEGER is a union, so it is filled through QuadPart; this lets a count be written inside
// a call.
ULARGE_INTEGER Count(ULONGLONG value) {
  ULARGE_INTEGER count;
  count.QuadPart = value;
  return count;
}

// A stream that writes only what the base leaves it, and says when it goes.
template <StreamLifetime lifetime, StreamAnswers answers = StreamAnswers::kMemory>
class Bare : public tslv::StreamBase<lifetime, answers> {
 public:
  explicit Bare(bool* gone = nullptr) : gone_(gone) {}
  // The flag belongs to the test and must outlive the stream. It tells of the deletion after the
  // object itself can no longer be asked.
  ~Bare() override {
    if (gone_ != nullptr) *gone_ = true;
  }

  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    // The this-> is needed because the base depends on the template parameters, and its names are
    // not found without it.
    this->StatOfSize(stat, 7);
    return S_OK;
  }

  using tslv::StreamBase<lifetime, answers>::SeekTarget;

 private:
  bool* gone_;
};

using Held = Bare<StreamLifetime::kOwnerCounts>;

// Overrides nothing, so Read and Write are the base's own answers.
class Sink final : public tslv::SequentialStreamBase<StreamLifetime::kOwner> {};

TEST(StreamBaseTest, AnswersTheStreamInterfacesWithItself) {
  Held stream;
  for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
    void* found = nullptr;
    EXPECT_EQ(S_OK, stream.QueryInterface(*iid, &found));
    EXPECT_EQ(static_cast<IStream*>(&stream), found);
    // The count starts at 0 and each turn gives its reference back, so every interface must show
    // exactly 1 here.
    EXPECT_EQ(1, stream.refs());  // the answer holds a reference
    stream.Release();
  }
  // Starts as a non-null pointer so that the check below proves the refusal cleared it.
  void* found = &stream;
  EXPECT_EQ(E_NOINTERFACE, stream.QueryInterface(IID_IClassFactory, &found));
  EXPECT_EQ(nullptr, found);
  EXPECT_EQ(E_POINTER, stream.QueryInterface(IID_IStream, nullptr));
  EXPECT_EQ(0, stream.refs());
}

TEST(StreamBaseTest, ASequentialStreamIsNoSeekableOne) {
  Sink sink;
  void* found = nullptr;
  EXPECT_EQ(S_OK, sink.QueryInterface(IID_ISequentialStream, &found));
  EXPECT_EQ(static_cast<ISequentialStream*>(&sink), found);
  // No Release follows the successful queries: with this lifetime the count plays no part in when
  // the sink goes.
  EXPECT_EQ(S_OK, sink.QueryInterface(IID_IUnknown, &found));
  found = &sink;
  EXPECT_EQ(E_NOINTERFACE, sink.QueryInterface(IID_IStream, &found));
  EXPECT_EQ(nullptr, found);
}

TEST(StreamBaseTest, ASequentialStreamRefusesWhatItDoesNotWrite) {
  Sink sink;
  BYTE byte = 0;
  // Any value but 0 would do; it shows that the refusal sets the count and does not just leave it.
  ULONG moved = 5;
  EXPECT_EQ(E_NOTIMPL, sink.Read(&byte, 1, &moved));
  EXPECT_EQ(0u, moved);
  moved = 5;
  EXPECT_EQ(E_NOTIMPL, sink.Write(&byte, 1, &moved));
  EXPECT_EQ(0u, moved);
}

TEST(StreamBaseTest, ReferencesDeleteTheStreamAtTheLastRelease) {
  bool gone = false;
  IStream* stream = new Bare<StreamLifetime::kReferences>(&gone);
  // The creator holds the first reference from construction on, hence 2 after one AddRef.
  EXPECT_EQ(2u, stream->AddRef());
  EXPECT_EQ(1u, stream->Release());
  EXPECT_FALSE(gone);
  EXPECT_EQ(0u, stream->Release());
  EXPECT_TRUE(gone);
}

TEST(StreamBaseTest, ReferencesCountAcrossThreads) {
  bool gone = false;
  IStream* stream = new Bare<StreamLifetime::kReferences>(&gone);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The creator's reference keeps the count at 1 or more throughout, so no Release in the
    // threads may delete the stream. A lost update would show as an early deletion or as a last
    // Release that does not answer 0.
    threads.emplace_back([stream] {
      for (int i = 0; i < 10000; ++i) {
        stream->AddRef();
        stream->Release();
      }
    });
  }
  // Joining comes before reading gone, which is a plain bool with no lock of its own.
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(gone);
  EXPECT_EQ(0u, stream->Release());
  EXPECT_TRUE(gone);
}

TEST(StreamBaseTest, AnOwnersCountStartsAtZeroAndNeverDeletes) {
  bool gone = false;
  {
    Held stream(&gone);
    EXPECT_EQ(1u, stream.AddRef());
    EXPECT_EQ(0u, stream.Release());
    EXPECT_FALSE(gone);
    // One Release too many shows as a count below zero.
    EXPECT_EQ(std::numeric_limits<ULONG>::max(), stream.Release());
    EXPECT_EQ(-1, stream.refs());
    EXPECT_FALSE(gone);
  }
  // The end of the block destroyed the stream, not the count.
  EXPECT_TRUE(gone);
}

TEST(StreamBaseTest, AnUncountedStreamAnswersOne) {
  Sink sink;
  EXPECT_EQ(1u, sink.AddRef());
  EXPECT_EQ(1u, sink.AddRef());
  EXPECT_EQ(1u, sink.Release());
  EXPECT_EQ(1u, sink.Release());
  // Three Releases against two AddRefs, and still the answer is 1: nothing is being counted.
  EXPECT_EQ(1u, sink.Release());
}

// What each family answers for the calls the stream left to the base.
struct RefusalCase {
  const char* name;
  HRESULT write;
  bool write_counts_nothing;  // *pcbWritten is set to 0, else left alone
  HRESULT set_size;
  HRESULT revert;
  // Expected of both LockRegion and UnlockRegion.
  HRESULT lock;
};

// The family is a template argument of the base, so the helper takes it as one too and gets only
// the expected answers at run time.
template <StreamAnswers answers>
void ExpectRefusals(const RefusalCase& c) {
  SCOPED_TRACE(c.name);
  Bare<StreamLifetime::kOwnerCounts, answers> stream;
  ULONG written = 5;
  EXPECT_EQ(c.write, stream.Write("ab", 2, &written));
  EXPECT_EQ(c.write_counts_nothing ? 0u : 5u, written);
  EXPECT_EQ(c.set_size, stream.SetSize(Count(3)));
  EXPECT_EQ(S_OK, stream.Commit(STGC_DEFAULT));
  EXPECT_EQ(c.revert, stream.Revert());
  EXPECT_EQ(c.lock, stream.LockRegion(Count(0), Count(1), 0));
  EXPECT_EQ(c.lock, stream.UnlockRegion(Count(0), Count(1), 0));

  Held target;
  ULARGE_INTEGER read = Count(9);
  ULARGE_INTEGER put = Count(9);
  EXPECT_EQ(E_NOTIMPL, stream.CopyTo(&target, Count(4), &read, &put));
  EXPECT_EQ(0u, read.QuadPart);
  EXPECT_EQ(0u, put.QuadPart);
  // The refused copy must leave no reference on the target.
  EXPECT_EQ(0, target.refs());

  // Clone must overwrite this with null, and the null pointer passed afterwards must be tolerated
  // with the same answer.
  IStream* clone = &stream;
  EXPECT_EQ(E_NOTIMPL, stream.Clone(&clone));
  EXPECT_EQ(nullptr, clone);
  EXPECT_EQ(E_NOTIMPL, stream.Clone(nullptr));
  EXPECT_EQ(0, stream.refs());
}

TEST(StreamBaseTest, AMemoryStreamsRefusals) {
  ExpectRefusals<StreamAnswers::kMemory>(
      {"memory", STG_E_INVALIDFUNCTION, true, STG_E_INVALIDFUNCTION, S_OK, STG_E_INVALIDFUNCTION});
}

TEST(StreamBaseTest, AFileStreamsRefusals) {
  // Unlike the memory family, a refused Write here leaves the caller's count alone, and Revert is
  // refused too.
  ExpectRefusals<StreamAnswers::kFile>(
      {"file", STG_E_ACCESSDENIED, false, STG_E_ACCESSDENIED, E_NOTIMPL, E_NOTIMPL});
}

TEST(StreamBaseTest, StatOfASizeIsAStreamOfThatSize) {
  Held stream;
  STATSTG stat;
  // Filled with leftovers so that the null name and the zero mode below can only come from the
  // call. The pointer is never followed.
  stat.pwcsName = reinterpret_cast<LPOLESTR>(&stream);
  stat.grfMode = 5;
  ASSERT_EQ(S_OK, stream.Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), stat.type);
  EXPECT_EQ(7u, stat.cbSize.QuadPart);
  EXPECT_EQ(nullptr, stat.pwcsName);
  EXPECT_EQ(0u, stat.grfMode);
}

TEST(StreamBaseTest, SeekTargetsStayFromZeroToTheLast) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr LONGLONG kMost = std::numeric_limits<LONGLONG>::max();
  constexpr LONGLONG kLeast = std::numeric_limits<LONGLONG>::min();
  struct Case {
    const char* name;
    std::uint64_t base;
    LONGLONG move;
    std::uint64_t last;
    bool reached;
    // Looked at only where reached is true.
    std::uint64_t target;
  };
  // The least LONGLONG has no positive counterpart, so its size of 2^63 has to be worked out
  // unsigned. kMax - 4 moved by 5 would wrap round to 0 and must be refused. A base already past
  // the last may stay, as 200 with a move of 0 does, or go back to 50, but may not move on.
  const Case cases[] = {
      {"forward", 10, 5, kMax, true, 15},
      {"back", 10, -4, kMax, true, 6},
      {"back to the start", 10, -10, kMax, true, 0},
      {"back before the start", 10, -11, kMax, false, 0},
      {"the least move", 0, kLeast, kMax, false, 0},
      {"the least move from far", kMax, kLeast, kMax, true, kMax - (std::uint64_t{1} << 63)},
      {"to the last", 10, 90, 100, true, 100},
      {"past the last", 10, 91, 100, false, 0},
      {"the most move", 0, kMost, kMax, true, static_cast<std::uint64_t>(kMost)},
      {"past the top", kMax - 4, 5, kMax, false, 0},
      {"up to the top", kMax - 4, 4, kMax, true, kMax},
      {"standing past the last", 200, 0, 100, true, 200},
      {"moving on past the last", 200, 1, 100, false, 0},
      {"back from past the last", 200, -150, 100, true, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t target = 12345;
    // Called without an object, through the using declaration in Bare that makes it public.
    EXPECT_EQ(c.reached, Held::SeekTarget(c.base, c.move, c.last, &target));
    EXPECT_EQ(c.reached ? c.target : 12345u, target);  // untouched where refused
  }
}

}  // namespace
