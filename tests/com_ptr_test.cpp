// The owning interface pointer, and the module's name for it.
#include <gtest/gtest.h>

#include <utility>

#include <tslv/com_ptr.h>
#include <tslv/stream_base.h>
#include <tslv/tslv.h>

#include "server/com_ptr.h"

namespace {

using tslv::ComPtr;

// Tracks how a smart pointer changes an object's reference count by reading refs() after each
// step. Each test puts a Counted on the stack with a count of 0, so reaching 0 again must leave
// the object alive for the last check.
class Counted final : public tslv::SequentialStreamBase<tslv::StreamLifetime::kOwnerCounts> {};

TEST(ComPtrTest, AdoptTakesOverAndShareTakesItsOwn) {
  Counted object;
  // Adopting adds no reference, so the one that `adopted` will release has to exist first.
  object.AddRef();
  {
    auto adopted = ComPtr<ISequentialStream>::adopt(&object);
    EXPECT_EQ(1, object.refs());
    auto shared = ComPtr<ISequentialStream>::share(&object);
    EXPECT_EQ(2, object.refs());
    EXPECT_EQ(&object, shared.get());
  }
  EXPECT_EQ(0, object.refs());
  EXPECT_FALSE(ComPtr<ISequentialStream>::share(nullptr));
}

TEST(ComPtrTest, CopiesCountAndMovesDoNot) {
  Counted object;
  auto first = ComPtr<ISequentialStream>::share(&object);
  ComPtr<ISequentialStream> copy = first;
  EXPECT_EQ(2, object.refs());
  ComPtr<ISequentialStream> moved = std::move(copy);
  EXPECT_EQ(2, object.refs());
  EXPECT_FALSE(copy);  // NOLINT: a moved-from pointer is null
  // Both already point at the same object: one reference is gained and one dropped, so the count
  // stays 2.
  moved = first;
  EXPECT_EQ(2, object.refs());
  moved = nullptr;
  EXPECT_EQ(1, object.refs());
  first.reset();
  EXPECT_EQ(0, object.refs());
}

TEST(ComPtrTest, PutDropsWhatIsHeldAndDetachGivesItAway) {
  Counted object;
  auto held = ComPtr<ISequentialStream>::share(&object);
  ISequentialStream** slot = held.put();
  EXPECT_EQ(0, object.refs());
  EXPECT_EQ(nullptr, *slot);
  object.AddRef();
  *slot = &object;  // as a function with an [out] parameter fills it
  // Detaching empties the pointer without releasing, which leaves the caller to release the
  // remaining reference.
  EXPECT_EQ(&object, held.detach());
  EXPECT_FALSE(held);
  EXPECT_EQ(1, object.refs());
  object.Release();
  EXPECT_EQ(0, object.refs());
}

TEST(ComPtrTest, TheModulesNameTakesItsOwnReferenceFromARawPointer) {
  Counted object;
  {
    CComPtr<ISequentialStream> held(&object);
    EXPECT_EQ(1, object.refs());
    CComPtr<ISequentialStream> other;
    // The temporary's own reference is gone or handed over by the end of the statement, leaving
    // one each for `held` and `other`.
    other = CComPtr<ISequentialStream>(&object);
    EXPECT_EQ(2, object.refs());
    other.Release();
    EXPECT_FALSE(other);
    EXPECT_EQ(1, object.refs());
    // The out-parameter form drops the reference it held.
    ISequentialStream** slot = &held;
    EXPECT_EQ(nullptr, *slot);
    EXPECT_EQ(0, object.refs());
    // Writing through the slot counts nothing, so this supplies the reference that `held` drops at
    // the end of the scope.
    object.AddRef();
    *slot = &object;
    EXPECT_EQ(&object, held.get());
  }
  EXPECT_EQ(0, object.refs());
}

}  // namespace
