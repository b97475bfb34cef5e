// A registry store in a temporary folder of its own, for one test.
#ifndef TSLV_TESTS_REGISTRY_FIXTURE_H_
#define TSLV_TESTS_REGISTRY_FIXTURE_H_

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tslv/tslv.h>

namespace tslv::testing {

class TempRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tslv-registry-XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    TslvRegistrySetFolder(folder_.c_str());
  }
  void TearDown() override {
    TslvRegistrySetFolder(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The type and bytes of a value, or nullopt if the query fails.
  static std::optional<std::pair<DWORD, std::vector<BYTE>>> Query(HKEY key, const char16_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    data.resize(size);
    return std::make_pair(type, data);
  }

  // A REG_SZ value's text without its NUL, or nullopt if missing or not REG_SZ.
  static std::optional<std::u16string> QueryString(HKEY root, const char16_t* path,
                                                   const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    auto value = Query(key, name);
    RegCloseKey(key);
    if (!value || value->first != REG_SZ || value->second.size() % 2 != 0) return std::nullopt;
    std::u16string text(value->second.size() / 2, u'\0');
    std::memcpy(text.data(), value->second.data(), value->second.size());
    if (text.empty() || text.back() != u'\0') return std::nullopt;
    text.pop_back();
    return text;
  }

  static bool KeyExists(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  // The names of the subkeys of root\path, in enumeration order.
  static std::vector<std::u16string> Subkeys(HKEY root, const char16_t* path) {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
      char16_t name[256];
      DWORD count = 256;
      if (RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      names.emplace_back(name, count);
    }
    RegCloseKey(key);
    return names;
  }

  std::string folder_;
};

}  // namespace tslv::testing

#endif  // TSLV_TESTS_REGISTRY_FIXTURE_H_
