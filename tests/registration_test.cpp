// Registration of the class, its ProgID and its type library into a registry
// store of the test's own.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "registry_fixture.h"
#include "server/per_user_registration.h"
#include "server/registration.h"

namespace tslv::testing {
namespace {

// Text form of guid in braces. It has 32 digits, 4 hyphens and 2 braces, 38 characters in all, so
// with the NUL both the buffer and the expected return count are 39.
std::u16string Guid(REFGUID guid) {
  OLECHAR text[39];
  EXPECT_EQ(39, StringFromGUID2(guid, text, 39));
  return text;
}

// Turns each byte into one UTF-16 unit without decoding UTF-8, which is right for ASCII text.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const std::u16string kModule = u"/opt/tslv/lib/libtslv.so.10";

class RegistrationTest : public TempRegistryTest {
 protected:
  // The per-user switch is not part of the temporary store, so it is turned off here. This runs
  // even when an ASSERT ended the test early, and the next test starts with the switch off.
  void TearDown() override {
    AtlSetPerUserRegistration(false);
    TempRegistryTest::TearDown();
  }
  const std::u16string class_key_ = u"CLSID\\" + Guid(CLSID_TSLV);
  const std::u16string library_key_ = u"TypeLib\\" + Guid(LIBID_QuorvelTSLVLib);
};

TEST_F(RegistrationTest, WritesTheClassProgIdAndTypeLibraryEntries) {
  ASSERT_EQ(S_OK, RegisterServer(kModule));
  const char16_t* cls = class_key_.c_str();
  // One expected REG_SZ value. A null name means the key's default value, and data is the text
  // without its NUL, as QueryString returns it.
  struct Entry {
    std::u16string key;
    const char16_t* name;
    std::u16string data;
  };
  // Type library keys spell version and locale in hexadecimal, so 10.5 becomes a.5 and locale 1033
  // becomes 409.
  const Entry entries[] = {
      {u"Tavremont105.Tslv.1", nullptr, u"TSLV Class 10.5"},
      {u"Tavremont105.Tslv.1\\CLSID", nullptr, Guid(CLSID_TSLV)},
      {cls, nullptr, u"TSLV Class 10.5"},
      {class_key_ + u"\\ProgID", nullptr, u"Tavremont105.Tslv.1"},
      {class_key_ + u"\\InprocServer32", nullptr, kModule},
      {class_key_ + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {class_key_ + u"\\TypeLib", nullptr, Guid(LIBID_QuorvelTSLVLib)},
      {class_key_ + u"\\Version", nullptr, u"10.5"},
      {library_key_ + u"\\a.5", nullptr, u"TSLV Library 10.5"},
      {library_key_ + u"\\a.5\\409\\win32", nullptr, kModule},
      {library_key_ + u"\\a.5\\FLAGS", nullptr, u"0"},
      {library_key_ + u"\\a.5\\HELPDIR", nullptr, u""},
  };
  // A missing value comes back as nullopt, which equals no string, not even the empty HELPDIR
  // text. The trace names the key that failed.
  for (const Entry& entry : entries) {
    SCOPED_TRACE(std::string(entry.key.begin(), entry.key.end()));
    EXPECT_EQ(entry.data, QueryString(HKEY_CLASSES_ROOT, entry.key.c_str(), entry.name));
  }
  // Nothing beyond the table: the class key holds exactly its four subkeys.
  EXPECT_EQ((std::vector<std::u16string>{u"InprocServer32", u"ProgID", u"TypeLib", u"Version"}),
            Subkeys(HKEY_CLASSES_ROOT, cls));
  EXPECT_EQ((std::vector<std::u16string>{u"409", u"FLAGS", u"HELPDIR"}),
            Subkeys(HKEY_CLASSES_ROOT, (library_key_ + u"\\a.5").c_str()));
  // With the per-user switch off, the library must not also appear under the user.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\TypeLib"));
}

TEST_F(RegistrationTest, RegisteringAgainLeavesOneFreshCopy) {
  const HRESULT first = RegisterServer(kModule);
  ASSERT_EQ(S_OK, first);
  // A leftover of an older registration under the class key goes away.
  HKEY stale = nullptr;
  // LocalServer32 is a key RegisterServer does not write, so it can vanish only if the second run
  // clears the class key first.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CLASSES_ROOT, (class_key_ + u"\\LocalServer32").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &stale, nullptr));
  RegCloseKey(stale);
  EXPECT_EQ(first, RegisterServer(kModule));
  // One subkey under CLSID and one version under the library show that the second run replaced the
  // entries rather than adding to them.
  EXPECT_EQ(std::vector<std::u16string>{Guid(CLSID_TSLV)}, Subkeys(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, (class_key_ + u"\\LocalServer32").c_str()));
  EXPECT_EQ(std::vector<std::u16string>{u"a.5"}, Subkeys(HKEY_CLASSES_ROOT, library_key_.c_str()));
}

TEST_F(RegistrationTest, UnregisteringRemovesAllButTheClassRoot) {
  ASSERT_EQ(S_OK, RegisterServer(kModule));
  EXPECT_EQ(S_OK, UnregisterServer(kModule));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Tavremont105.Tslv.1"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, class_key_.c_str()));
  // CLSID is the shared parent of every class, so it stays even when it is left empty.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
  // a.5 was the only version here, so the library key goes with it.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, library_key_.c_str()));
}

TEST_F(RegistrationTest, UnregisteringLeavesOtherClassesAndLibraryVersions) {
  HKEY other = nullptr;
  // Version b.0 is 11.0 in hexadecimal, a sibling of a.5 under the same library key. It forces
  // unregistration to remove one version instead of the whole library.
  const std::u16string other_version = library_key_ + u"\\b.0\\409\\win32";
  for (const std::u16string& path :
       {std::u16string(u"CLSID\\{00000000-0000-0000-0000-000000000001}"), other_version}) {
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &other, nullptr));
    RegCloseKey(other);
  }
  ASSERT_EQ(S_OK, RegisterServer(kModule));
  EXPECT_EQ(S_OK, UnregisterServer(kModule));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000001}"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, other_version.c_str()));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, (library_key_ + u"\\a.5").c_str()));
}

TEST_F(RegistrationTest, ModulePathIsWrittenLiterally) {
  // Quotes, braces and percent signs in a path cannot change the script.
  const std::u16string path = u"/home/o'neil/{x} 100%/lib'tslv.so";
  ASSERT_EQ(S_OK, RegisterServer(path));
  EXPECT_EQ(path,
            QueryString(HKEY_CLASSES_ROOT, (class_key_ + u"\\InprocServer32").c_str(), nullptr));
  EXPECT_EQ(path,
            QueryString(HKEY_CLASSES_ROOT, (library_key_ + u"\\a.5\\409\\win32").c_str(), nullptr));
  // ThreadingModel sits in the same key as the path, so this shows that the odd characters did not
  // disturb the entry beside it.
  EXPECT_EQ(u"Both", QueryString(HKEY_CLASSES_ROOT, (class_key_ + u"\\InprocServer32").c_str(),
                                 u"ThreadingModel"));
}

TEST_F(RegistrationTest, PerUserRegistrationPutsTheTypeLibraryUnderTheUser) {
  // The switch has to be on before RegisterServer and stay on through UnregisterServer, so that
  // both work on the user's tree. TearDown turns it off.
  ASSERT_EQ(S_OK, AtlSetPerUserRegistration(true));
  ASSERT_EQ(S_OK, RegisterServer(kModule));
  const std::u16string user_key = u"Software\\Classes\\" + library_key_ + u"\\a.5\\409\\win32";
  EXPECT_EQ(kModule, QueryString(HKEY_CURRENT_USER, user_key.c_str(), nullptr));
  // In this store HKEY_CLASSES_ROOT is a tree of its own, not a merged view that would also show
  // the user's classes.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, library_key_.c_str()));
  EXPECT_EQ(S_OK, UnregisterServer(kModule));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, (u"Software\\Classes\\" + library_key_).c_str()));
}

TEST_F(RegistrationTest, ThreadLocaleIsRestoredAfterSuccessAndFailure) {
  // Differs from the 1033 set at the end, so a call that left another locale behind would show.
  constexpr LCID kGerman = 0x0407;
  ASSERT_TRUE(SetThreadLocale(kGerman));
  EXPECT_EQ(S_OK, RegisterServer(kModule));
  EXPECT_EQ(kGerman, GetThreadLocale());
  EXPECT_EQ(S_OK, UnregisterServer(kModule));
  EXPECT_EQ(kGerman, GetThreadLocale());

  // A file where the store's folder should be: every write fails.
  const std::string blocked = folder_ + "/blocked";
  std::ofstream(blocked) << "not a folder";
  // The store now points at a plain file, so both calls below take their failure paths, where the
  // locale must be put back too.
  TslvRegistrySetFolder(blocked.c_str());
  EXPECT_TRUE(FAILED(RegisterServer(kModule)));
  EXPECT_EQ(kGerman, GetThreadLocale());
  EXPECT_TRUE(FAILED(UnregisterServer(kModule)));
  EXPECT_EQ(kGerman, GetThreadLocale());
  // The locale belongs to the thread and outlives the test, so later tests should not inherit
  // German.
  SetThreadLocale(1033);
}

TEST_F(RegistrationTest, ExportRegistersTheModulesOwnFile) {
  // Linked into this program, the module's file is the program's.
  const std::u16string program = Widen(std::filesystem::canonical("/proc/self/exe").string());
  // The exported functions take no path, so the module has to find its own file name.
  ASSERT_EQ(S_OK, DllRegisterServer());
  EXPECT_EQ(program,
            QueryString(HKEY_CLASSES_ROOT, (class_key_ + u"\\InprocServer32").c_str(), nullptr));
  EXPECT_EQ(S_OK, DllUnregisterServer());
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, class_key_.c_str()));
}

}  // namespace
}  // namespace tslv::testing
