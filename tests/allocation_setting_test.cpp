// The machine-wide setting that decides which kind of block initRead copies
// the caller's bytes into.
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "allocation/block_kind.h"
#include "component_fixture.h"
#include "server/allocation_setting.h"
#include "server/test_seams.h"
#ifndef _WIN32
#include "registry_fixture.h"
#endif

namespace tslv::testing {
namespace {

// Registry names are UTF-16 text on every system.
LPCWSTR Text(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

constexpr char16_t kSettingKey[] = u"Software\\Halmbrook\\TSLV";

#ifdef _WIN32
// The system's own registry, in the test run's prefix: the key is gone
// before and after each test.
class SettingStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, Text(kSettingKey)); }
  void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, Text(kSettingKey)); }
};
#else
// A store in a temporary folder of the test's own.
using SettingStoreTest = TempRegistryTest;
#endif

struct SettingCase {
  const char* name;
  bool make_key;
  std::optional<DWORD> type;  // no value when empty
  std::vector<BYTE> data;
  BlockKind expected;
};

class AllocationSettingTest : public SettingStoreTest,
                              public ::testing::WithParamInterface<SettingCase> {
 protected:
  void TearDown() override {
    test_seams::SetAllocationFlags(GMEM_MOVEABLE);
    SettingStoreTest::TearDown();
  }

  static void Store(const SettingCase& setting) {
    if (!setting.make_key) return;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, Text(kSettingKey), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (setting.type) {
      ASSERT_EQ(ERROR_SUCCESS,
                RegSetValueExW(key, Text(u"AllocateMoveableMemory"), 0, *setting.type,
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
  test_seams::SetAllocationFlags(setting.expected == BlockKind::kFixed ? GMEM_MOVEABLE
                                                                       : GMEM_FIXED);
  Store(setting);
  ReadAllocationSetting();
  EXPECT_EQ(setting.expected == BlockKind::kFixed ? GMEM_FIXED : GMEM_MOVEABLE, AllocationFlags());
  EXPECT_EQ(setting.expected, KindOfReadBlock());
}

#ifndef _WIN32
// The setting is read as the module loads: a new process, whose store the
// test prepared, allocates the kind the setting asks for.
TEST_P(AllocationSettingTest, IsReadWhenTheModuleLoads) {
  // The probe finds the store at $XDG_CONFIG_HOME/tslv/registry.
  const std::filesystem::path config = std::filesystem::path(folder_) / "config";
  const std::filesystem::path store = config / "tslv" / "registry";
  std::filesystem::create_directories(store);
  TslvRegistrySetFolder(store.c_str());
  Store(GetParam());

  const std::string output = (std::filesystem::path(folder_) / "probe.out").string();
  const std::string environment = "XDG_CONFIG_HOME=" + config.string();
  char* const argv[] = {const_cast<char*>(TSLV_ALLOCATION_PROBE), nullptr};
  char* const envp[] = {const_cast<char*>(environment.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  ASSERT_EQ(0, posix_spawn(&child, TSLV_ALLOCATION_PROBE, &actions, nullptr, argv, envp));
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  char kind[16] = {};
  std::FILE* file = std::fopen(output.c_str(), "r");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(1, std::fscanf(file, "%15s", kind));
  std::fclose(file);
  EXPECT_EQ(GetParam().expected == BlockKind::kFixed ? "fixed" : "moveable", std::string(kind));
}

#endif

TEST_P(AllocationSettingTest, WriterStreamsStayMoveable) {
  Store(GetParam());
  ReadAllocationSetting();
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreateComponent(&tslv));
  ASSERT_EQ(S_OK, tslv->initWrite());
  EXPECT_EQ(BlockKind::kMoveable, KindOfStream(CSSTSLVTestPeer::MainStream(tslv)));
  ASSERT_EQ(S_OK, tslv->startRecord(7, 1360));
  ASSERT_EQ(S_OK, tslv->saveLong(300));
  ASSERT_EQ(S_OK, tslv->endRecord());
  EXPECT_EQ(BlockKind::kMoveable, KindOfStream(CSSTSLVTestPeer::MainStream(tslv)));
  EXPECT_EQ(0u, tslv->Release());
}

}  // namespace
}  // namespace tslv::testing
