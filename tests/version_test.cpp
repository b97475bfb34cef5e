// The one version of the project, as the header, the module's file name, the
// pkg-config file and the packages give it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <tslv/version.h>

namespace {

const std::string kVersion = std::to_string(TSLV_VERSION_MAJOR) + "." +
                             std::to_string(TSLV_VERSION_MINOR) + "." +
                             std::to_string(TSLV_VERSION_PATCH);

std::string ReadText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What stands between the first `before` in the file and the next `after`,
// or "" when the file holds no such text.
std::string Between(const char* path, const std::string& before, const std::string& after) {
  const std::string text = ReadText(path);
  const std::size_t start = text.find(before);
  if (start == std::string::npos) return "";
  const std::size_t from = start + before.size();
  const std::size_t end = text.find(after, from);
  return end == std::string::npos ? "" : text.substr(from, end - from);
}

TEST(VersionTest, StringIsTheThreeNumbers) { EXPECT_EQ(kVersion, TSLV_VERSION); }

#ifdef TSLV_MODULE_SONAME
TEST(VersionTest, ModuleNameCarriesTheMajorNumber) {
  EXPECT_EQ("libtslv.so." + std::to_string(TSLV_VERSION_MAJOR), TSLV_MODULE_SONAME);
}
#endif

TEST(VersionTest, PkgConfigFileGivesTheVersion) {
  EXPECT_EQ(kVersion, Between(TSLV_PC_FILE, "\nVersion: ", "\n"));
}

TEST(VersionTest, PackagesCarryTheVersion) {
  EXPECT_EQ(kVersion, Between(TSLV_CPACK_CONFIG, "set(CPACK_PACKAGE_VERSION \"", "\")"));
}

#ifdef TSLV_MODULE_SONAME
// The library's package is named after the soname's number, as Debian's
// packages of shared libraries are.
TEST(VersionTest, LibraryPackageIsNamedAfterTheSoname) {
  EXPECT_EQ("libtslv" + std::to_string(TSLV_VERSION_MAJOR),
            Between(TSLV_CPACK_CONFIG, "set(CPACK_DEBIAN_LIB_PACKAGE_NAME \"", "\")"));
}
#endif

}  // namespace
