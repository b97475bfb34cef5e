// The DLL's version block gives the project's version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tslv/system.h>
#include <tslv/version.h>

namespace {

// Reads the version resource out of the built module and compares its fixed part with the
// project's version macros. The size query has to come first because it gives the length of the
// buffer that the later calls fill and search.
TEST(DllVersionTest, VersionBlockGivesTheVersion) {
  const std::string path = TSLV_MODULE_FILE;
  const std::wstring name(path.begin(), path.end());  // an ASCII path
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  ASSERT_NE(0u, size);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(name.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  // Each DWORD packs two 16-bit numbers, so major 2 with minor 5 would be 0x00020005.
  EXPECT_EQ(static_cast<DWORD>(TSLV_VERSION_MAJOR << 16 | TSLV_VERSION_MINOR),
            info->dwFileVersionMS);
  EXPECT_EQ(static_cast<DWORD>(TSLV_VERSION_PATCH << 16), info->dwFileVersionLS);
  EXPECT_EQ(info->dwFileVersionMS, info->dwProductVersionMS);
  EXPECT_EQ(info->dwFileVersionLS, info->dwProductVersionLS);
}

}  // namespace
