/*
 * Exercises the file-backed registry through its public functions: values, names, errors, access
 * rights, deletion, enumeration, the narrow calls, and the files behind them. Each test starts
 * with the empty temporary folder that the fixture selects, makes keys with Create, and reads them
 * back through the fixture's helpers or direct calls. Later tests copy, damage or move that
 * folder, or fork a second process that shares it. A forked child reports through its exit status,
 * which the parent collects with waitpid before it judges the result.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "registry_fixture.h"

namespace tslv::testing {
namespace {

namespace fs = std::filesystem;

// Bytes of a REG_SZ value, NUL included: "Both" gives (4 + 1) * 2 = 10 bytes. The vector starts
// zeroed, so the last two bytes are the terminator.
std::vector<BYTE> StringBytes(std::u16string_view text) {
  std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

// Binary mode keeps the bytes as they are, which the comparison with a damaged file relies on. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates root\path with full access; fails the test if it cannot.
HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
  // EXPECT_EQ does not stop the test, so after a failure the caller goes on with whatever the call
  // left here, null at first. On success the caller owns the handle and closes it.
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, disposition),
            ERROR_SUCCESS);
  return key;
}

// Runs child in a forked process; true when it exits with status 0.
template <typename Child>
bool RunInChild(Child child) {
  pid_t pid = ::fork();
  // _exit ends the child at once, so it never returns into the test runner or runs the fixture's
  // TearDown, which would delete the folder the parent is still using.
  if (pid == 0) ::_exit(child() ? 0 : 1);
  int status = 0;
  // The pid > 0 check comes first because a failed fork gives -1, and waitpid(-1) would wait for
  // any child at all.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

using RegistryTest = TempRegistryTest;

TEST_F(RegistryTest, PredefinedRootsHaveThePlatformsHandleValues) {
  // The roots are 32-bit constants sign-extended to pointer size: 0x80000000 becomes
  // 0xFFFFFFFF80000000 in 64 bits, and the next two end in 1 and 2.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_CLASSES_ROOT),
            static_cast<std::uintptr_t>(std::intptr_t{-0x80000000LL}));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_CURRENT_USER),
            static_cast<std::uintptr_t>(std::intptr_t{-0x7FFFFFFFLL}));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE),
            static_cast<std::uintptr_t>(std::intptr_t{-0x7FFFFFFELL}));
  HKEY same = nullptr;
  // Opening a root with no subkey hands back the root itself, so closing it must succeed without
  // ending its use.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesOfEveryTypeReadBackWithTheirSizes) {
  // A value to store and the exact type and bytes expected back. An empty name is the key's
  // default value.
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  const Case cases[] = {
      {u"", REG_SZ, StringBytes(u"TSLV Class 10.5")},
      {u"ThreadingModel", REG_SZ, StringBytes(u"Both")},
      {u"Empty", REG_SZ, StringBytes(u"")},
      {u"AllocateMoveableMemory", REG_DWORD, {0x01, 0x00, 0x00, 0x00}},
      {u"Blob", REG_BINARY, {0x00, 0xFF, 0x0A, 0x0D, 0x25}},
      {u"NoBytes", REG_BINARY, {}},
      {u"Quad", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Marker", REG_NONE, {}},
  };
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Halmbrook\\Types");
  // Every value is written before the first is read, so a write that disturbed its neighbours
  // would show up below.
  for (const Case& c : cases) {
    ASSERT_EQ(
        RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
        ERROR_SUCCESS);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // 99 is none of the types in the table, so a type that was never filled in is noticed.
    DWORD type = 99;
    DWORD size = 0;
    // With a null data pointer the call succeeds and reports the type and the size needed.
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());

    // Four spare bytes of 0xEE follow the data. For "Both" the buffer holds 14 bytes, 10 get
    // filled, and exact[10] must still be 0xEE.
    std::vector<BYTE> exact(size + 4, 0xEE);
    size = static_cast<DWORD>(exact.size());
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, exact.data(), &size), ERROR_SUCCESS);
    ASSERT_EQ(size, c.data.size());
    EXPECT_EQ(std::vector<BYTE>(exact.begin(), exact.begin() + size), c.data);
    EXPECT_EQ(exact[size], 0xEE);  // nothing written past the data

    // An empty value has no smaller buffer to try, and size() - 1 would wrap around to a huge
    // number.
    if (!c.data.empty()) {
      std::vector<BYTE> small(c.data.size() - 1);
      size = static_cast<DWORD>(small.size());
      EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, small.data(), &size),
                ERROR_MORE_DATA);
      // A buffer that is too small still learns the full size, so a caller can allocate and ask
      // again.
      EXPECT_EQ(size, c.data.size());
      EXPECT_EQ(type, c.type);
    }
  }
  // Overwriting replaces type and data.
  const BYTE two[] = {2, 0, 0, 0};
  // Blob held five bytes of REG_BINARY. Four bytes of REG_DWORD must replace them with no leftover
  // fifth byte.
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
  auto blob = Query(key, u"Blob");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->first, REG_DWORD);
  EXPECT_EQ(blob->second, std::vector<BYTE>(two, two + 4));
  RegCloseKey(key);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Halmbrook\\TSLV", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const BYTE one[] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(key, u"AllocateMoveableMemory", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY again = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\halmbrook\\tslv", &disposition);
  // Opening instead of creating proves that the path matched in spite of its different case.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  auto value = Query(again, u"ALLOCATEMOVEABLEMEMORY");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->second, std::vector<BYTE>(one, one + 4));
  // Setting under another spelling replaces the value instead of adding one.
  ASSERT_EQ(RegSetValueExW(again, u"allocatemoveablememory", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  char16_t name[64];
  DWORD count = 64;
  // Index 0 gives the spelling used when the value was first made, not the one it was last set
  // with, and index 1 must already be past the end.
  EXPECT_EQ(RegEnumValueW(again, 0, name, &count, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, count), u"AllocateMoveableMemory");
  count = 64;
  EXPECT_EQ(RegEnumValueW(again, 1, name, &count, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(again);

  // The second Create spelled this key in lower case, yet the first spelling is the one kept.
  EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, u"software"), std::vector<std::u16string>{u"Halmbrook"});
  // Non-ASCII letters fold too.
  Create(HKEY_CURRENT_USER, u"\u00C9t\u00E9");
  // Both accented letters have swapped case against the key made above, so folding is tested in
  // each direction.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"\u00E9T\u00C9"));
}

TEST_F(RegistryTest, MissingKeysValuesAndHandlesAreReported) {
  // Starts as a non-null dummy so that the null check below proves that the failed open cleared
  // it.
  HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{1});
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"NoSuchKey", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);

  key = Create(HKEY_CLASSES_ROOT, u"Present");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // The key exists but its default value was never set, and that counts as a missing value.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);  // no default value yet
  EXPECT_EQ(RegDeleteValueW(key, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(key, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The handle value is spent after the first close. Closing or using it again must report an
  // error rather than reach another key.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(nullptr, u"Present", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  // A leading backslash would make the first part of the path empty, and the doubled one below
  // does the same in the middle. Both are bad parameters, not missing keys.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"\\Present", 0, KEY_READ, &key),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Present\\\\x", 0, KEY_READ, &key),
            ERROR_INVALID_PARAMETER);
  // A key name may have at most 255 characters, so 256 is the first length refused.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, std::u16string(256, u'k').c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  // The roots are separate trees.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Present"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Present"));
}

TEST_F(RegistryTest, AccessRightsOfAHandleAreEnforced) {
  // The key has to exist first, since the opens below do not create it. The full-access handle is
  // closed so that only restricted ones are used.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Guarded"));
  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Guarded", 0, KEY_READ, &reader), ERROR_SUCCESS);
  const BYTE one[] = {1, 0, 0, 0};
  // KEY_READ holds neither the right to set values nor the right to create subkeys. The next call
  // fails on the rights of the parent handle, although it asks only for KEY_READ on the child.
  EXPECT_EQ(RegSetValueExW(reader, u"V", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExW(reader, u"Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(reader);

  HKEY writer = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Guarded", 0, KEY_WRITE, &writer), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(writer, u"V", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  DWORD size = 4;
  // KEY_WRITE does not include reading, so the writer cannot query the value it has just set.
  EXPECT_EQ(RegQueryValueExW(writer, u"V", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(writer);
}

TEST_F(RegistryTest, DeletingKeysTreesAndValues) {
  HKEY clsid = Create(HKEY_CLASSES_ROOT, u"CLSID");
  // Makes {X} and InprocServer32 in one call. This handle stays open while the key is deleted, for
  // the checks on deleted keys below.
  HKEY server = Create(clsid, u"{X}\\InprocServer32");
  auto both = StringBytes(u"Both");
  ASSERT_EQ(RegSetValueExW(server, u"ThreadingModel", 0, REG_SZ, both.data(),
                           static_cast<DWORD>(both.size())),
            ERROR_SUCCESS);
  RegCloseKey(Create(clsid, u"{X}\\Version"));

  // A key with subkeys stays; a tree goes whole.
  EXPECT_EQ(RegDeleteKeyW(clsid, u"{X}"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\Version"));
  EXPECT_EQ(RegDeleteKeyW(clsid, u"{x}\\version"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\Version"));
  EXPECT_EQ(RegDeleteValueW(server, u"threadingmodel"), ERROR_SUCCESS);
  EXPECT_FALSE(Query(server, u"ThreadingModel"));
  // {X} still contains InprocServer32, which would stop RegDeleteKeyW. The open server handle does
  // not hold the tree back.
  EXPECT_EQ(RegDeleteTreeW(clsid, u"{X}"), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, u"CLSID"), std::vector<std::u16string>{});

  // A handle to a deleted key reports it, also when given as a parent.
  DWORD size = 0;
  // The handle is still valid but its key is gone, hence ERROR_KEY_DELETED and not
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegQueryValueExW(server, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  HKEY below = nullptr;
  EXPECT_EQ(
      RegCreateKeyExW(server, u"Below", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
      ERROR_KEY_DELETED);
  // The refused create must not have brought the deleted path back to life.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{X}"));
  RegCloseKey(server);

  // With no subkey, a tree's contents go and the key stays.
  RegCloseKey(Create(clsid, u"A\\B"));
  // Gives CLSID a default value besides its subkeys, so the null-subkey delete has both kinds of
  // content to clear.
  ASSERT_EQ(RegSetValueExW(clsid, nullptr, 0, REG_SZ, both.data(), static_cast<DWORD>(both.size())),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(clsid, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT, u"CLSID"), std::vector<std::u16string>{});
  EXPECT_FALSE(Query(clsid, nullptr));
  EXPECT_EQ(RegDeleteTreeW(clsid, u"Gone"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(clsid);
}

TEST_F(RegistryTest, EnumerationOrderAndBufferSizes) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Enum");
  // Made out of alphabetical order on purpose: subkeys are listed sorted, unlike the values
  // further down.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma"}) RegCloseKey(Create(key, name));
  EXPECT_EQ(Subkeys(HKEY_CURRENT_USER, u"Enum"),
            (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));

  char16_t name[8] = {};
  DWORD count = 5;  // "Alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // The failed call leaves the needed length, NUL included, in count. The next call passes that 6
  // straight back in, succeeds, and returns 5, the length without the NUL.
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::u16string(name), u"Alpha");
  EXPECT_EQ(RegEnumKeyExW(key, 3, name, &count, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  const BYTE data[] = {9, 8, 7};
  // These names are unsorted and include the default value, which is listed in its turn like the
  // others.
  for (const char16_t* value : {u"z", u"", u"m"}) {
    ASSERT_EQ(RegSetValueExW(key, value, 0, REG_BINARY, data, 3), ERROR_SUCCESS);
  }
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    DWORD type = 0;
    BYTE buffer[3];
    // Each call overwrites both size and count with actual lengths, so they must be set to the
    // buffer capacities again on every round.
    DWORD size = 3;
    count = 8;
    LONG result = RegEnumValueW(key, i, name, &count, nullptr, &type, buffer, &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(buffer, data, 3), 0);
    names.emplace_back(name, count);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"z", u"", u"m"}));  // order of making
  BYTE small[2];
  DWORD size = 2;
  count = 8;
  // The name fits here and the data does not: three bytes are stored and two offered, so size
  // reports 3.
  EXPECT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 3u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, NarrowFunctionsReadTheSameStore) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Halmbrook\\TSLV");
  const BYTE one[] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(key, u"AllocateMoveableMemory", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  auto text = StringBytes(u"caf\u00E9");
  ASSERT_EQ(RegSetValueExW(key, u"Text", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY narrow = nullptr;
  // Opens in lower case what the wide call created in mixed case, so the narrow path must fold
  // names the same way.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\halmbrook\\tslv", 0, KEY_READ, &narrow),
            ERROR_SUCCESS);
  DWORD type = 0;
  BYTE number[4] = {};
  DWORD size = 4;
  // Numeric data passes through the narrow call byte for byte. Text is converted, as the next
  // query shows.
  ASSERT_EQ(RegQueryValueExA(narrow, "AllocateMoveableMemory", nullptr, &type, number, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(number, one, 4), 0);
  char utf8[8] = {};
  size = sizeof utf8;
  ASSERT_EQ(RegQueryValueExA(narrow, "Text", nullptr, &type, reinterpret_cast<BYTE*>(utf8), &size),
            ERROR_SUCCESS);
  // The stored text takes 10 bytes as UTF-16, five units with the NUL, but the narrow call returns
  // UTF-8 and counts those bytes.
  EXPECT_EQ(size, 6u);  // "caf", two bytes of e-acute, NUL
  EXPECT_STREQ(utf8, "caf\xC3\xA9");
  RegCloseKey(narrow);
}

TEST_F(RegistryTest, FilesReloadInAFreshFolderWithEveryNameIntact) {
  // Names that a line-based text file could easily mangle: an escape sign, a separator, line
  // breaks, a trailing space, a surrogate pair, a lone surrogate and the empty default name.
  const std::u16string awkward[] = {
      u"per%cent",
      u"back\\slash",
      u"line\nbreak\r",
      u"trailing ",
      u"\u00E9\u4E2D\U0001F600",
      std::u16string(1, char16_t{0xD800}),
      u"",
  };
  // The key name contains a literal %25, which must come back as those three characters and not
  // decoded to a percent sign.
  HKEY key = Create(HKEY_CURRENT_USER, u"Names\\with %25 and \u00FC");
  for (std::size_t i = 0; i < std::size(awkward); ++i) {
    // The first byte is the index, so names that got mixed up on reload would return the wrong
    // data. A newline and a zero byte test the data the same way.
    BYTE data[] = {static_cast<BYTE>(i), 0x0A, 0x00};
    ASSERT_EQ(RegSetValueExW(key, awkward[i].c_str(), 0, REG_BINARY, data, 3), ERROR_SUCCESS);
  }
  // Neither key has a value, so this checks that bare keys are saved too.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Empty\\Leaf"));
  RegCloseKey(key);

  // A copy of the folder is a store nothing has read yet.
  fs::path copy = fs::path(folder_ + "-copy");
  // Without the recursive option this copies just the files directly in the folder, and that is
  // where the store keeps them.
  fs::copy(folder_, copy);
  TslvRegistrySetFolder(copy.c_str());
  HKEY reloaded = nullptr;
  // The case is swapped, including the u-umlaut, so folding must also work on names that were
  // loaded from a file.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"names\\WITH %25 AND \u00DC", 0, KEY_READ, &reloaded),
            ERROR_SUCCESS);
  for (std::size_t i = 0; i < std::size(awkward); ++i) {
    auto value = Query(reloaded, awkward[i].c_str());
    ASSERT_TRUE(value) << i;
    EXPECT_EQ(value->second, (std::vector<BYTE>{static_cast<BYTE>(i), 0x0A, 0x00}));
  }
  RegCloseKey(reloaded);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Empty\\Leaf"));
  // Points the store back at the fixture's folder before the copy is removed. The copy lies beside
  // that folder, so TearDown would not delete it.
  TslvRegistrySetFolder(folder_.c_str());
  fs::remove_all(copy);
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFiles) {
  HKEY key = Create(HKEY_CLASSES_ROOT, u"Many");
  // Fifty rewrites of one value give any temporary file plenty of chances to be left behind.
  for (DWORD i = 0; i < 50; ++i) {
    ASSERT_EQ(RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    files.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted before comparing.
  std::sort(files.begin(), files.end());
  // One data file and one lock file, both for the root that was written. The untouched roots have
  // no files.
  EXPECT_EQ(files, (std::vector<std::string>{"HKEY_CLASSES_ROOT.keys", "HKEY_CLASSES_ROOT.lock"}));
}

TEST_F(RegistryTest, AnotherProcessSeesChangesAtOnce) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Shared\\Old"));
  ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Shared"));  // this process has read the file
  // The child returns a bool instead of using test assertions, because a failure recorded in its
  // copy of the process would never reach the parent.
  ASSERT_TRUE(RunInChild([] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
      return false;
    }
    const BYTE seven[] = {7, 0, 0, 0};
    bool ok = RegSetValueExW(key, u"FromChild", 0, REG_DWORD, seven, 4) == ERROR_SUCCESS;
    // The close comes first in the chain, so the handle is released whether or not the write
    // succeeded.
    return RegCloseKey(key) == ERROR_SUCCESS && ok &&
           RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Shared\\Old") == ERROR_SUCCESS;
  }));
  HKEY key = nullptr;
  // The parent opens the key again without resetting the folder, so it has to notice by itself
  // that the file changed since it was read.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  auto value = Query(key, u"FromChild");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->second, (std::vector<BYTE>{7, 0, 0, 0}));
  EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, u"Shared"), std::vector<std::u16string>{});
  RegCloseKey(key);
}

TEST_F(RegistryTest, WritersInTwoProcessesLoseNoChange) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Race"));
  // Opens its own handle, so each process works independently. The prefix keeps the two sets of
  // names apart: 'c' with i = 37 gives "c37".
  auto write_values = [](char16_t prefix) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Race", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
      return false;
    }
    bool ok = true;
    for (DWORD i = 0; i < 40; ++i) {
      std::u16string name{prefix, static_cast<char16_t>(u'0' + i / 10),
                          static_cast<char16_t>(u'0' + i % 10)};
      // Once a write fails, ok stays false and the remaining writes are skipped.
      ok = ok && RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) ==
                     ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
  };
  // Forking before either side writes lets the two loops overlap, so each process keeps changing a
  // file the other is changing too.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(write_values(u'c') ? 0 : 1);
  bool parent_ok = write_values(u'p');
  int status = 0;
  // The child is collected before parent_ok is checked, so a failure in the parent does not leave
  // it running.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(parent_ok);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Race", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD count = 0;
  // count is both the index asked for and, when the loop ends, the number of values found.
  for (;; ++count) {
    char16_t name[8];
    DWORD length = 8;
    if (RegEnumValueW(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
  }
  // Two writers with 40 distinct names each. A writer that saved over the other's change would
  // leave fewer.
  EXPECT_EQ(count, 80u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ReadersInAnotherProcessNeverSeeAPartialValue) {
  // The two contents differ in length and in fill byte, so a cut, stale or mixed read equals
  // neither of them.
  const std::vector<BYTE> first(64 * 1024, 0xAA);
  const std::vector<BYTE> second(96 * 1024, 0x55);
  HKEY key = Create(HKEY_CLASSES_ROOT, u"Big");
  ASSERT_EQ(
      RegSetValueExW(key, u"Blob", 0, REG_BINARY, first.data(), static_cast<DWORD>(first.size())),
      ERROR_SUCCESS);
  pid_t pid = ::fork();
  if (pid == 0) {
    bool whole = true;
    // 128 KiB holds either value, so a correct read never runs out of room.
    std::vector<BYTE> buffer(128 * 1024);
    for (int i = 0; i < 300 && whole; ++i) {
      DWORD size = static_cast<DWORD>(buffer.size());
      // Reads through the handle inherited from the parent, so the child's copy must follow
      // changes made after the fork.
      whole =
          RegQueryValueExW(key, u"Blob", nullptr, nullptr, buffer.data(), &size) == ERROR_SUCCESS;
      std::vector<BYTE> value(buffer.begin(), buffer.begin() + size);
      whole = whole && (value == first || value == second);
    }
    ::_exit(whole ? 0 : 1);
  }
  for (int i = 0; i < 100; ++i) {
    // The store starts with first, so beginning with second makes every write change the content.
    const auto& data = i % 2 == 0 ? second : first;
    ASSERT_EQ(
        RegSetValueExW(key, u"Blob", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ThreadsShareOneConsistentStore) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Threads");
  // Atomic because several threads may set it while others run. It is checked once, after they
  // have all ended.
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (DWORD t = 0; t < 4; ++t) {
    // t is captured by value, since the loop changes it while the threads run. The one key handle
    // is shared by all four on purpose.
    threads.emplace_back([key, t, &failed] {
      for (DWORD i = 0; i < 25; ++i) {
        // Names and numbers are unique to each thread: t = 2 with i = 3 gives "cD" and 203.
        std::u16string name{static_cast<char16_t>(u'a' + t), static_cast<char16_t>(u'A' + i)};
        DWORD number = t * 100 + i;
        if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4) !=
            ERROR_SUCCESS) {
          failed = true;
        }
        // Each thread reads its own value straight back, so a change lost to another thread's
        // write is caught at once.
        auto value = Query(key, name.c_str());
        if (!value || value->second.size() != 4 ||
            std::memcmp(value->second.data(), &number, 4) != 0) {
          failed = true;
        }
      }
    });
  }
  // All threads must end before failed is read and before the handle they use is closed.
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(failed);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ADamagedFileIsReportedAndNotOverwritten) {
  const std::string garbage = "not a registry\nkey x\n";
  // Written before anything touches this root, so the first open has to parse it. The temporary
  // stream closes at the end of the statement, which puts the bytes on disk.
  std::ofstream(fs::path(folder_) / "HKEY_LOCAL_MACHINE.keys", std::ios::binary) << garbage;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"x", 0, KEY_READ, &key), ERROR_BADDB);
  // Creating a key must fail as well. Treating the damaged file as empty would overwrite whatever
  // could still be recovered from it.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_BADDB);
  EXPECT_EQ(ReadFile(fs::path(folder_) / "HKEY_LOCAL_MACHINE.keys"), garbage);
  // A file cut short in the middle of a line is no registry file either.
  std::ofstream(fs::path(folder_) / "HKEY_CURRENT_USER.keys", std::ios::binary)
      << "tslv-registry 1\nkey \nkey Soft";
  // "key Soft" would name exactly this key if it were accepted. The missing newline at its end is
  // what shows that the file was cut short.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Soft", 0, KEY_READ, &key), ERROR_BADDB);
  // The other roots are unaffected.
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Fine"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"Fine"));
}

TEST_F(RegistryTest, AnUnusableFolderFailsWritesAndReadsAsEmpty) {
  std::ofstream(fs::path(folder_) / "plain-file") << "x";
  // The path runs through a plain file, so the folder neither exists nor can be created.
  TslvRegistrySetFolder((folder_ + "/plain-file/registry").c_str());
  HKEY key = nullptr;
  // A store that is not there reads as empty: the key is simply not found, and no file error comes
  // back.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The test requires a failure but does not fix which error code reports it.
  EXPECT_NE(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, DefaultFolderFollowsTheConfigurationHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because a later setenv may invalidate the pointer that getenv returned.
  std::string saved_value = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  // Null selects the default folder. The variable is set beforehand so that this resolves inside
  // the temporary folder and not in the user's real configuration.
  TslvRegistrySetFolder(nullptr);
  RegCloseKey(Create(HKEY_CURRENT_USER, u"InDefault"));
  EXPECT_TRUE(fs::exists(fs::path(folder_) / "tslv" / "registry" / "HKEY_CURRENT_USER.keys"));
  // The pointer is used only to tell a variable that was unset from one that was set but empty, so
  // each is restored as it was.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace tslv::testing
