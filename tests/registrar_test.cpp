/*
 * Runs registrar scripts against a registry store kept in a temporary folder and compares what
 * they leave with complete lists of entries. Each test builds a Registrar, gives it replacements,
 * and runs a script with true to register or false to unregister. Dump then turns a whole root key
 * into sorted text lines, so an extra key or value fails a test as surely as a missing one. The
 * tests of the embedded script share the replacements from Prepared, and several check the outcome
 * against Expected, while the grammar tests bring short scripts of their own.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <tslv/tslv.h>

#include "registry_fixture.h"
#include "server/registrar.h"
#include "server/registrar_script.h"

namespace tslv::testing {
namespace {

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The backslash, the u, four hex digits and the NUL take seven bytes; a char16_t never needs
      // a fifth digit.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out;
}

// Turns each char into one unit without decoding UTF-8, so it is meant for ASCII text such as the
// GUIDs and paths used here.
std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::string GuidText(REFGUID guid) {
  // 38 characters of braces, hyphens and hex digits plus the NUL; StringFromGUID2 counts the NUL
  // in what it returns.
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(guid, text, 39), 39);
  return Narrow(text);
}

// Every key below root as "path", every value as "path|name=data", sorted.
void DumpKey(HKEY key, const std::string& path, std::vector<std::string>* out) {
  // Any failure ends the loop, not only the end of the values, so names and data written by a test
  // must fit these buffers to show up in the dump.
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    // Goes in as the room in the buffer and comes back as the length without the NUL, so it must
    // be set anew for each value, as must size.
    DWORD name_count = 512;
    DWORD type = 0;
    BYTE data[1024];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &name_count, nullptr, &type, data, &size) != ERROR_SUCCESS) {
      break;
    }
    std::string text;
    if (type == REG_SZ) {
      // The size is in bytes, two to a unit: 'Both' is stored as 10 bytes, gives 5 units, and is 4
      // long once its NUL is dropped.
      std::u16string units(size / 2, u'\0');
      std::memcpy(units.data(), data, units.size() * 2);
      // Only one NUL is dropped. A second one would stay in the text and make the comparison fail.
      if (!units.empty() && units.back() == u'\0') units.pop_back();
      text = '\'';
      text += Narrow(units);
      text += '\'';
    } else {
      // Other types show their number and their bytes in decimal: a REG_DWORD of 1 reads
      // type4:1.0.0.0. on a little-endian layout.
      text = "type" + std::to_string(type) + ":";
      for (DWORD b = 0; b < size; ++b) {
        text += std::to_string(data[b]);
        text += '.';
      }
    }
    // A default value has an empty name and reads "path|=data"; a value of the root itself has an
    // empty path and reads "|name=data".
    out->push_back(path + "|" + Narrow(std::u16string_view(name, name_count)) + "=" + text);
  }
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD count = 256;
    if (RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    // Children of the root get no leading backslash, so that paths read as they are written in the
    // expected lists.
    std::string sub = (path.empty() ? "" : path + "\\") + Narrow(std::u16string_view(name, count));
    out->push_back(sub);
    HKEY child = nullptr;
    // ASSERT_EQ needs a function returning void, which is why the lines go out through a pointer.
    // A failure leaves only this level of the recursion; the callers carry on.
    ASSERT_EQ(RegOpenKeyExW(key, name, 0, KEY_READ, &child), ERROR_SUCCESS);
    DumpKey(child, sub, out);
    RegCloseKey(child);
  }
}

// Sorting frees the comparison from the order of enumeration. A backslash sorts before a bar, so
// the subkeys of a key come before its own values. An empty root gives an empty list.
std::vector<std::string> Dump(HKEY root) {
  std::vector<std::string> out;
  DumpKey(root, "", &out);
  std::sort(out.begin(), out.end());
  return out;
}

// Rests on the base fixture giving every test an empty store of its own; without that, comparing
// whole roots would pick up entries of other tests.
class RegistrarTest : public TempRegistryTest {
 protected:
  // The replacements the registration function hands over, and the module path.
  Registrar Prepared(std::u16string_view module) const {
    // The checks here are EXPECT and not ASSERT because the function returns a value: a refused
    // replacement is reported, but the test goes on.
    Registrar registrar;
    EXPECT_EQ(registrar.AddReplacement(u"UUID", Widen(clsid_)), S_OK);
    EXPECT_EQ(registrar.AddReplacement(u"HelpString", u"TSLV Class 10.5"), S_OK);
    EXPECT_EQ(registrar.AddReplacement(u"ProgID", u"Tavremont105.Tslv.1"), S_OK);
    EXPECT_EQ(registrar.AddReplacement(u"TypeLibVersion", u"10.5"), S_OK);
    EXPECT_EQ(registrar.AddReplacement(u"TypeLibUUID", Widen(libid_)), S_OK);
    // The script names no %APPID%, so this also shows that an unused replacement does no harm.
    EXPECT_EQ(registrar.AddReplacement(u"APPID", u""), S_OK);
    EXPECT_EQ(registrar.AddReplacement(u"MODULE", module), S_OK);
    return registrar;
  }

  // The view leaves out the terminator behind the bytes. It has to, since a NUL inside a script is
  // a syntax error.
  static std::string_view Script() {
    return {reinterpret_cast<const char*>(kRegistrarScript), kRegistrarScriptSize};
  }

  // What registration must leave in HKEY_CLASSES_ROOT for a module path.
  std::vector<std::string> Expected(const std::string& module) const {
    // Keys on the way, such as CLSID itself, need lines of their own, because DumpKey lists each
    // key as well as each value.
    std::string key = "CLSID\\" + clsid_;
    std::vector<std::string> expected = {
        "CLSID",
        key,
        key + "\\InprocServer32",
        key + "\\InprocServer32|=" + "'" + module + "'",
        key + "\\InprocServer32|ThreadingModel='Both'",
        key + "\\ProgID",
        key + "\\ProgID|='Tavremont105.Tslv.1'",
        key + "\\TypeLib",
        key + "\\TypeLib|='" + libid_ + "'",
        key + "\\Version",
        key + "\\Version|='10.5'",
        key + "|='TSLV Class 10.5'",
        "Tavremont105.Tslv.1",
        "Tavremont105.Tslv.1\\CLSID",
        "Tavremont105.Tslv.1\\CLSID|='" + clsid_ + "'",
        "Tavremont105.Tslv.1|='TSLV Class 10.5'",
    };
    // Must be the same order as in Dump, as the two vectors are compared element by element.
    std::sort(expected.begin(), expected.end());
    return expected;
  }

  // Both ids are formatted from the library's constants with their braces, the form in which they
  // serve as key name and as data.
  const std::string clsid_ = GuidText(CLSID_TSLV);
  const std::string libid_ = GuidText(LIBID_QuorvelTSLVLib);
};

TEST_F(RegistrarTest, TheModuleCarriesTheScriptByteForByte) {
  const std::string expected =
      "HKCR\r\n"
      "{\r\n"
      "\t%ProgID% = s '%HelpString%'\r\n"
      "\t{\r\n"
      "\t\tCLSID = s '%UUID%'\r\n"
      "\t}\r\n"
      "\tNoRemove CLSID\r\n"
      "\t{\r\n"
      "\t\tForceRemove %UUID% = s '%HelpString%'\r\n"
      "\t\t{\r\n"
      "\t\t\tProgID = s '%ProgID%'\r\n"
      "\t\t\tInprocServer32 = s '%MODULE%'\r\n"
      "\t\t\t{\r\n"
      "\t\t\t\tval ThreadingModel = s 'Both'\r\n"
      "\t\t\t}\r\n"
      "\t\t\t'TypeLib' = s '%TypeLibUUID%'\r\n"
      "\t\t\t'Version' = s '%TypeLibVersion%'\r\n"
      "\t\t}\r\n"
      "\t}\r\n"
      "}";
  // Compares length and bytes, so the CRLF line ends, the tabs and the missing line end after the
  // last brace all count.
  EXPECT_EQ(Script(), expected);
  EXPECT_EQ(kRegistrarScript[kRegistrarScriptSize], 0);  // the terminator past the bytes
}

TEST_F(RegistrarTest, RegistrationWritesExactlyTheClassEntries) {
  const std::string module = "/usr/lib/x86_64-linux-gnu/libtslv.so.10";
  EXPECT_EQ(Prepared(Widen(module)).RunAscii(Script(), true), S_OK);
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), Expected(module));
  // The classes root must be separate from the other two: nothing written there may turn up under
  // them.
  EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE), std::vector<std::string>{});
  EXPECT_EQ(Dump(HKEY_CURRENT_USER), std::vector<std::string>{});
  // Read back through the paths a host uses.
  std::u16string server = u"CLSID\\" + Widen(clsid_) + u"\\InprocServer32";
  EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, server.c_str(), nullptr), Widen(module));
  // Written as ThreadingModel and found in another case; the next line does the same with key
  // names.
  EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, server.c_str(), u"threadingmodel"), u"Both");
  EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, u"TAVREMONT105.TSLV.1\\Clsid", nullptr), Widen(clsid_));
}

TEST_F(RegistrarTest, RegisteringTwiceLeavesOneCopy) {
  const Registrar registrar = Prepared(u"/opt/tslv/libtslv.so");
  ASSERT_EQ(registrar.RunAscii(Script(), true), S_OK);
  // Leftovers of an older registration under the class key are swept away.
  HKEY stale = nullptr;
  std::u16string stale_path = u"CLSID\\" + Widen(clsid_) + u"\\LocalServer32";
  // Plants a subkey that the script does not name. Only ForceRemove, which clears the class key
  // with all below it before writing, can make it go.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, stale_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &stale, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(stale);
  EXPECT_EQ(registrar.RunAscii(Script(), true), S_OK);
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), Expected("/opt/tslv/libtslv.so"));
}

TEST_F(RegistrarTest, UnregistrationRemovesAllButTheSharedClassKey) {
  const Registrar registrar = Prepared(u"/opt/tslv/libtslv.so");
  ASSERT_EQ(registrar.RunAscii(Script(), true), S_OK);
  EXPECT_EQ(registrar.RunAscii(Script(), false), S_OK);
  // CLSID is marked NoRemove in the script, so it stays as an empty key, while the class key and
  // the ProgID key go.
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});
  // Again, with nothing left to remove.
  EXPECT_EQ(registrar.RunAscii(Script(), false), S_OK);
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});
}

TEST_F(RegistrarTest, UnregistrationLeavesOtherClassesAndOtherOwnersSubkeys) {
  const Registrar registrar = Prepared(u"/opt/tslv/libtslv.so");
  ASSERT_EQ(registrar.RunAscii(Script(), true), S_OK);
  // One key is a neighbour below the shared CLSID key, the other sits inside a key that the script
  // itself creates.
  for (const char16_t* other : {u"CLSID\\{Other}", u"Tavremont105.Tslv.1\\Shell"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, other, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_EQ(registrar.RunAscii(Script(), false), S_OK);
  // The foreign Shell subkey keeps the ProgID key alive together with its default value, while the
  // CLSID subkey that the script names is removed.
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT),
            (std::vector<std::string>{"CLSID", "CLSID\\{Other}", "Tavremont105.Tslv.1",
                                      "Tavremont105.Tslv.1\\Shell",
                                      "Tavremont105.Tslv.1|='TSLV Class 10.5'"}));
}

TEST_F(RegistrarTest, NoModulePathChangesWhatIsWritten) {
  // Between them these hold a lone quote, text that would close the string and open a ForceRemove
  // key if it were parsed as script, doubled quotes, a %UUID% that must not be expanded again, a
  // single percent sign, backslashes, and no text at all.
  const std::string paths[] = {
      "/opt/it's here/libtslv.so",
      "/tmp/x' }\r\n\tForceRemove Evil = s 'y/libtslv.so",
      "/tmp/''/%UUID%/100%/libtslv.so",
      "C:\\Program Files\\TSLV\\tslv.dll",
      "",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Registrar registrar = Prepared(Widen(path));
    ASSERT_EQ(registrar.RunAscii(Script(), true), S_OK);
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), Expected(path));
    ASSERT_EQ(registrar.RunAscii(Script(), false), S_OK);
    // Each turn ends with only the bare CLSID key, so nothing of one path can hide a fault with
    // the next.
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});
  }
}

TEST_F(RegistrarTest, ReplacementsInNamesStayOneName) {
  Registrar registrar;
  ASSERT_EQ(registrar.AddReplacement(u"Name", u"a' = s 'b { NoRemove } x"), S_OK);
  ASSERT_EQ(registrar.AddReplacement(u"Key", u"val"), S_OK);
  // In the data, %% stands for one percent sign: '%%%Name%%%' is a percent sign, the replacement,
  // and another percent sign. %Key% gives val, which is taken as a key name and not as the
  // keyword.
  ASSERT_EQ(registrar.Run(u"HKCU { %Name% = s '%%%Name%%%' %Key% { } }", true), S_OK);
  EXPECT_EQ(
      Dump(HKEY_CURRENT_USER),
      (std::vector<std::string>{"a' = s 'b { NoRemove } x",
                                "a' = s 'b { NoRemove } x|='%a' = s 'b { NoRemove } x%'", "val"}));
  // A value that would reach below the named key is refused before anything is written.
  ASSERT_EQ(registrar.AddReplacement(u"Key", u"Software\\Elsewhere"), S_OK);
  // The new value for Key has taken the place of val, or the script would run. First stands before
  // the refused name, so the empty dump below shows that checking comes ahead of writing.
  EXPECT_EQ(registrar.Run(u"HKLM { First %Key% }", true), Registrar::kSyntaxError);
  EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE), std::vector<std::string>{});
}

TEST_F(RegistrarTest, GrammarOfRootsModifiersAndTypes) {
  Registrar registrar;
  // Roots, modifiers and type letters are mixed in case on purpose. A doubled quote stands for
  // one, so 'it''s' is it's, and the quoted 'val' names a key where the bare word would announce a
  // value.
  const std::u16string script =
      u"hkey_local_machine { NoRemove Software { noremove Halmbrook { NoRemove TSLV {\n"
      u"  VAL AllocateMoveableMemory = D '1'\n"
      u"  val Mask = d '0xFFFFFFFF'\n"
      u"  val Blob = b '00ff10'\n"
      u"  noremove val Kept = s 'it''s'\n"
      u"  'val' = s ''\n"
      u"} } } }\n"
      u"HKEY_CURRENT_USER { Plain }";
  ASSERT_EQ(registrar.Run(script, true), S_OK);
  EXPECT_EQ(
      Dump(HKEY_LOCAL_MACHINE),
      (std::vector<std::string>{
          "Software", "Software\\Halmbrook", "Software\\Halmbrook\\TSLV",
          "Software\\Halmbrook\\TSLV\\val", "Software\\Halmbrook\\TSLV\\val|=''",
          "Software\\Halmbrook\\TSLV|AllocateMoveableMemory=type4:1.0.0.0.",
          "Software\\Halmbrook\\TSLV|Blob=type3:0.255.16.", "Software\\Halmbrook\\TSLV|Kept='it's'",
          "Software\\Halmbrook\\TSLV|Mask=type4:255.255.255.255."}));
  EXPECT_EQ(Dump(HKEY_CURRENT_USER), std::vector<std::string>{"Plain"});

  // Unregistering walks into the NoRemove keys and keeps the NoRemove value.
  ASSERT_EQ(registrar.Run(script, false), S_OK);
  // Values without NoRemove and the key named val are gone; the three NoRemove keys and Kept
  // remain.
  EXPECT_EQ(
      Dump(HKEY_LOCAL_MACHINE),
      (std::vector<std::string>{"Software", "Software\\Halmbrook", "Software\\Halmbrook\\TSLV",
                                "Software\\Halmbrook\\TSLV|Kept='it's'"}));
  EXPECT_EQ(Dump(HKEY_CURRENT_USER), std::vector<std::string>{});
}

TEST_F(RegistrarTest, ScriptsOutsideTheGrammarFailAndWriteNothing) {
  Registrar registrar;
  ASSERT_EQ(registrar.AddReplacement(u"Known", u"value"), S_OK);
  // Many of these put a valid Good ahead of the fault, so that a registrar writing while it parses
  // would be caught. 4294967296 is one more than a DWORD holds, and 'abc' has an odd number of hex
  // digits.
  const char* const scripts[] = {
      "HKCR { Good = s 'x' } HKCR { Unclosed",
      "HKCR { Good } }",
      "HKCR { Good } HKXX { }",
      "HKCR Good",
      "HKCR { Good = s 'no closing quote }",
      "HKCR { Good = s %Known% }",
      "HKCR { Good = q 'x' }",
      "HKCR { Good = s }",
      "HKCR { %Unknown% }",
      "HKCR { Good = s '%Known' }",
      "HKCR { Good { val Missing } }",
      "HKCR { Good { val V = s 'x' { } } }",
      "HKCR { NoRemove ForceRemove Good }",
      "HKCR { ForceRemove val V = s 'x' }",
      "HKCR { 'Path\\Below' }",
      "HKCR { '' }",
      "HKCR { Good = d '4294967296' }",
      "HKCR { Good = d '12x' }",
      "HKCR { Good = b 'abc' }",
      "HKCR { Good = b 'zz' }",
      "HKCR { = s 'x' }",
      "HKCR = s 'x' { }",
      "HKCR { Good } \x80",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_EQ(registrar.RunAscii(script, true), Registrar::kSyntaxError);
    EXPECT_EQ(registrar.RunAscii(script, false), Registrar::kSyntaxError);
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), std::vector<std::string>{});
  }
  // The length is given because the view would otherwise stop at the NUL: 13 characters of valid
  // script and the NUL make 14.
  EXPECT_EQ(registrar.RunAscii(std::string_view("HKCR { Good }\0", 14), true),
            Registrar::kSyntaxError);
  EXPECT_EQ(registrar.AddReplacement(u"", u"x"), E_INVALIDARG);
}

TEST_F(RegistrarTest, RegistryFailuresAreReturnedAsHresults) {
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // store is pointed at a folder below it, which cannot exist.
  std::ofstream(folder_ + "/file") << "x";
  TslvRegistrySetFolder((folder_ + "/file/below").c_str());
  const HRESULT hr = Prepared(u"/opt/tslv/libtslv.so").RunAscii(Script(), true);
  EXPECT_TRUE(FAILED(hr));
  // The upper half 0x8007 marks a failure carrying a Win32 error code in the lower half, as
  // 0x80070005 does for error 5. The exact code is left open.
  EXPECT_EQ(static_cast<std::uint32_t>(hr) & 0xFFFF0000u, 0x80070000u);  // a system error code
}

TEST_F(RegistrarTest, KeepingSharedKeysRemovesOnlyTheClassesKeysOfEachView) {
  Registrar registrar = Prepared(u"/opt/tslv/libtslv.so");
  ASSERT_EQ(registrar.RunAscii(Script(), true), S_OK);
  // The other view still registers the class: its ProgID stays whole.
  registrar.KeepSharedKeys(true);
  EXPECT_EQ(registrar.RunAscii(Script(), false), S_OK);
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT),
            (std::vector<std::string>{"CLSID", "Tavremont105.Tslv.1", "Tavremont105.Tslv.1\\CLSID",
                                      "Tavremont105.Tslv.1\\CLSID|='" + clsid_ + "'",
                                      "Tavremont105.Tslv.1|='TSLV Class 10.5'"}));
  // The last view gone, the shared keys go too.
  registrar.KeepSharedKeys(false);
  EXPECT_EQ(registrar.RunAscii(Script(), false), S_OK);
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), std::vector<std::string>{"CLSID"});

  // Every key each view has apart is removed, whatever its case; other roots
  // are not shared.
  const std::u16string script =
      u"HKCR { Shared { } val Named = s 'x' interface { I } 'Media Type' { M } directshow { D }\n"
      u"       MediaFoundation { F } } HKCU { Own }";
  ASSERT_EQ(registrar.Run(script, true), S_OK);
  registrar.KeepSharedKeys(true);
  EXPECT_EQ(registrar.Run(script, false), S_OK);
  // The four keys named in the script as separate for each view are gone with their subkeys;
  // Shared and the root's own value Named stay. CLSID is left from the runs above.
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT), (std::vector<std::string>{"CLSID", "Shared", "|Named='x'"}));
  EXPECT_EQ(Dump(HKEY_CURRENT_USER), std::vector<std::string>{});
}

}  // namespace
}  // namespace tslv::testing
