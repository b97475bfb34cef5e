// The one version of the project, as the header, the module's file name, the
// pkg-config file and the packages give it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

// The first group of the first match of pattern in the file, or "" for none.
std::string Find(const char* path, const char* pattern) {
  const std::string text = ReadText(path);
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return "";
  return match[1].str();
}

TEST(VersionTest, StringIsTheThreeNumbers) { EXPECT_EQ(kVersion, TSLV_VERSION); }

#ifdef TSLV_MODULE_SONAME
TEST(VersionTest, ModuleNameCarriesTheMajorNumber) {
  EXPECT_EQ("libtslv.so." + std::to_string(TSLV_VERSION_MAJOR), TSLV_MODULE_SONAME);
}
#endif

TEST(VersionTest, PkgConfigFileGivesTheVersion) {
  EXPECT_EQ(kVersion, Find(TSLV_PC_FILE, "\nVersion: ([^\n]*)\n"));
}

TEST(VersionTest, PackagesCarryTheVersion) {
  EXPECT_EQ(kVersion, Find(TSLV_CPACK_CONFIG, "set\\(CPACK_PACKAGE_VERSION \"([^\"]*)\"\\)"));
}

#ifdef TSLV_MODULE_SONAME
// The library's package is named after the soname's number, as Debian's
// packages of shared libraries are.
TEST(VersionTest, LibraryPackageIsNamedAfterTheSoname) {
  EXPECT_EQ("libtslv" + std::to_string(TSLV_VERSION_MAJOR),
            Find(TSLV_CPACK_CONFIG, "set\\(CPACK_DEBIAN_LIB_PACKAGE_NAME \"([^\"]*)\"\\)"));
}
#endif

}  // namespace
