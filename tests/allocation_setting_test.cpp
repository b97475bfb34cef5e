// The machine-wide setting that decides which kind of block initRead copies
// the caller's bytes into.
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "component_fixture.h"
#include "registry_fixture.h"
#include "server/allocation_setting.h"

namespace tslv::testing {
namespace {

enum class BlockKind { kFixed, kMoveable, kNone };

// A fixed block's handle is the address of its bytes; a moveable one's is not.
BlockKind KindOfStream(IStream* stream) {
  HGLOBAL block = nullptr;
  if (stream == nullptr || FAILED(GetHGlobalFromStream(stream, &block)) || block == nullptr) {
    return BlockKind::kNone;
  }
  void* bytes = GlobalLock(block);
  const bool locked = GlobalFlags(block) != 0;
  GlobalUnlock(block);
  if (bytes == static_cast<void*>(block) && !locked) return BlockKind::kFixed;
  return locked ? BlockKind::kMoveable : BlockKind::kNone;
}

struct SettingCase {
  const char* name;
  bool make_key;
  std::optional<DWORD> type;  // no value when empty
  std::vector<BYTE> data;
  BlockKind expected;
};

class AllocationSettingTest : public TempRegistryTest,
                              public ::testing::WithParamInterface<SettingCase> {
 protected:
  void TearDown() override {
    g_allocation_flags = GMEM_MOVEABLE;
    TempRegistryTest::TearDown();
  }

  static void Store(const SettingCase& setting) {
    if (!setting.make_key) return;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Halmbrook\\TSLV", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (setting.type) {
      ASSERT_EQ(ERROR_SUCCESS,
                RegSetValueExW(key, u"AllocateMoveableMemory", 0, *setting.type,
                               setting.data.data(), static_cast<DWORD>(setting.data.size())));
    }
    RegCloseKey(key);
  }

  // The kind of block initRead made for a copy of a few bytes.
  static BlockKind KindOfReadBlock() {
    ISTSLV3* tslv = nullptr;
    EXPECT_EQ(S_OK, CreateComponent(&tslv));
    if (tslv == nullptr) return BlockKind::kNone;
    BYTE bytes[] = {0x40, 0x05, 0x01, 0x41};
    EXPECT_EQ(S_OK, tslv->initRead(bytes, sizeof bytes));
    const BlockKind kind = KindOfStream(CSSTSLVTestPeer::MainStream(tslv));
    // The copy is the caller's bytes, whatever the kind.
    ULONG n = 0;
    VARIANT_BOOL end = VARIANT_FALSE;
    EXPECT_EQ(S_OK, tslv->loadULong(&n, &end));
    EXPECT_EQ(0x40050141u, n);
    EXPECT_EQ(0u, tslv->Release());
    return kind;
  }
};

const std::vector<BYTE> kDwordOne = {0x01, 0x00, 0x00, 0x00};
const std::vector<BYTE> kDwordZero = {0x00, 0x00, 0x00, 0x00};
const std::vector<BYTE> kDwordTwo = {0x02, 0x00, 0x00, 0x00};
const std::vector<BYTE> kTextOne = {0x31, 0x00, 0x00, 0x00};  // u"1" with its NUL
const std::vector<BYTE> kQwordOne = {0x01, 0, 0, 0, 0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, AllocationSettingTest,
    ::testing::Values(SettingCase{"NoKey", false, std::nullopt, {}, BlockKind::kFixed},
                      SettingCase{"KeyWithoutValue", true, std::nullopt, {}, BlockKind::kFixed},
                      SettingCase{"DwordOne", true, REG_DWORD, kDwordOne, BlockKind::kMoveable},
                      SettingCase{"DwordZero", true, REG_DWORD, kDwordZero, BlockKind::kFixed},
                      SettingCase{"DwordTwo", true, REG_DWORD, kDwordTwo, BlockKind::kFixed},
                      SettingCase{"StringOne", true, REG_SZ, kTextOne, BlockKind::kFixed},
                      SettingCase{"BinaryOne", true, REG_BINARY, kDwordOne, BlockKind::kFixed},
                      SettingCase{"QwordOne", true, REG_QWORD, kQwordOne, BlockKind::kFixed},
                      // A DWORD-typed value cut short is not the number 1.
                      SettingCase{"ShortDword", true, REG_DWORD, {0x01}, BlockKind::kFixed}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

TEST_P(AllocationSettingTest, ReadBlockFollowsTheSetting) {
  const SettingCase& setting = GetParam();
  // Start from the other kind, so that a reading step that leaves the flags
  // alone cannot pass.
  g_allocation_flags = setting.expected == BlockKind::kFixed ? GMEM_MOVEABLE : GMEM_FIXED;
  Store(setting);
  ReadAllocationSetting();
  EXPECT_EQ(setting.expected == BlockKind::kFixed ? GMEM_FIXED : GMEM_MOVEABLE, g_allocation_flags);
  EXPECT_EQ(setting.expected, KindOfReadBlock());
}

TEST_P(AllocationSettingTest, WriterStreamsStayMoveable) {
  Store(GetParam());
  ReadAllocationSetting();
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreateComponent(&tslv));
  ASSERT_EQ(S_OK, tslv->initWrite());
  EXPECT_EQ(BlockKind::kMoveable, KindOfStream(CSSTSLVTestPeer::MainStream(tslv)));
  ASSERT_EQ(S_OK, tslv->startRecord(7, 1360));
  ASSERT_EQ(S_OK, tslv->saveLong(300));
  EXPECT_EQ(BlockKind::kMoveable, KindOfStream(CSSTSLVTestPeer::Body(tslv)));
  ASSERT_EQ(S_OK, tslv->endRecord());
  EXPECT_EQ(BlockKind::kMoveable, KindOfStream(CSSTSLVTestPeer::MainStream(tslv)));
  EXPECT_EQ(0u, tslv->Release());
}

}  // namespace
}  // namespace tslv::testing
