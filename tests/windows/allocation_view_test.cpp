// The machine-wide allocation setting is read from the registry view of
// the module's own bitness: a 32-bit module under WOW6432Node, a 64-bit one
// outside it. A value in the other view is another module's.
#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "server/allocation_setting.h"
#include "server/test_seams.h"

namespace tslv::testing {
namespace {

#ifdef _WIN64
constexpr REGSAM kOwnView = KEY_WOW64_64KEY;
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kOwnView = KEY_WOW64_32KEY;
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif
constexpr wchar_t kSettingKey[] = L"Software\\Halmbrook\\TSLV";

struct ViewCase {
  const char* name;
  REGSAM view;  // where the value 1 is stored
  UINT expected;
};

class AllocationViewTest : public ::testing::TestWithParam<ViewCase> {
 protected:
  void SetUp() override { Remove(); }
  void TearDown() override {
    Remove();
    test_seams::SetAllocationFlags(GMEM_MOVEABLE);
  }
  static void Remove() {
    for (REGSAM view : {kOwnView, kOtherView})
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, view, 0);
  }
};

INSTANTIATE_TEST_SUITE_P(Cases, AllocationViewTest,
                         ::testing::Values(ViewCase{"OwnView", kOwnView, GMEM_MOVEABLE},
                                           ViewCase{"OtherView", kOtherView, GMEM_FIXED}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) {
                           return info.param.name;
                         });

TEST_P(AllocationViewTest, SettingIsReadFromTheModulesView) {
  const ViewCase& setting = GetParam();
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingKey, 0, nullptr, 0,
                                           KEY_ALL_ACCESS | setting.view, nullptr, &key, nullptr));
  const DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"AllocateMoveableMemory", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&one), sizeof one));
  RegCloseKey(key);
  // Start from the other kind, so that a read that changes nothing fails.
  test_seams::SetAllocationFlags(setting.expected == GMEM_FIXED ? GMEM_MOVEABLE : GMEM_FIXED);
  ReadAllocationSetting();
  EXPECT_EQ(setting.expected, AllocationFlags());
}

}  // namespace
}  // namespace tslv::testing
