// The interfaces' header stands on its own: this file includes nothing
// before it.
#include <tslv/interfaces.h>

#include <type_traits>

#include <gtest/gtest.h>

namespace {

TEST(InterfacesHeaderTest, DeclaresTheInterfacesAndTheHeaderRecord) {
  static_assert(std::is_base_of_v<ISTSLV, ISTSLV3>);
  static_assert(std::is_base_of_v<IUnknown, ISTSLV>);
  EXPECT_EQ(12u, sizeof(TSLVHeaderDataTag));
  EXPECT_TRUE(IsEqualGUID(IID_ISTSLV3, IID_ISTSLV3));
  EXPECT_FALSE(IsEqualGUID(IID_ISTSLV3, IID_ISTSLV2));
}

}  // namespace
