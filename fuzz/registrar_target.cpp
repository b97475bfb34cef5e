// The registrar: any script, with any replacement values, run into a
// throwaway registry store. A script it cannot read must write nothing;
// registering twice must leave what registering once left; unregistering
// only ever removes, and removes nothing from an empty store; registering
// and unregistering must agree on whether the script can be read. (A second
// unregistering may remove more than the first: a key the script names
// twice stays the first time for the subkeys its second naming holds.)
//
// Input: the number of replacements (mod 8), each a name (a count mod 16,
// then ASCII bytes) and a value (a count mod 64, then UTF-16 units of two
// bytes); a byte whose bit 0 says the script is UTF-16 (two bytes a unit)
// rather than ASCII; then the script.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tslv/tslv.h>

#include "fuzz/fuzz_check.h"
#include "server/registrar.h"

namespace tslv::fuzz {
namespace {

// A folder of its own for the store, emptied before every input.
// The path is never destroyed: the clean-up at exit, registered before it
// was made, runs after the destructors of statics made later.
const std::filesystem::path& StoreFolder() {
  static const std::filesystem::path* const folder = [] {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (access("/dev/shm", W_OK) == 0) base = "/dev/shm";  // no disk for every input
    std::string pattern = (base / "tslv-fuzz-registry-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "no folder for the store");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(StoreFolder(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return *folder;
}

std::string Printable(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out;
}

// Every key and value below `key`, one line each.
void DumpKey(HKEY key, const std::string& path, std::vector<std::string>* out) {
  static char16_t name[4096];
  static BYTE data[1 << 16];
  for (DWORD i = 0;; ++i) {
    DWORD name_count = sizeof name / sizeof name[0];
    DWORD type = 0;
    DWORD size = sizeof data;
    const LSTATUS status = RegEnumValueW(key, i, name, &name_count, nullptr, &type, data, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    FUZZ_CHECK(status == ERROR_SUCCESS, "RegEnumValueW gave " << status);
    std::string line =
        path + "|" + Printable({name, name_count}) + "=" + std::to_string(type) + ":";
    for (DWORD b = 0; b < size; ++b) line += std::to_string(data[b]) + ".";
    out->push_back(line);
  }
  for (DWORD i = 0;; ++i) {
    DWORD count = sizeof name / sizeof name[0];
    const LSTATUS status = RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    FUZZ_CHECK(status == ERROR_SUCCESS, "RegEnumKeyExW gave " << status);
    const std::u16string child_name(name, count);
    const std::string child_path = path + "\\" + Printable(child_name);
    out->push_back(child_path);
    HKEY child = nullptr;
    FUZZ_CHECK(RegOpenKeyExW(key, child_name.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS,
               "a listed key cannot be opened");
    DumpKey(child, child_path, out);
    RegCloseKey(child);
  }
}

std::vector<std::string> Dump() {
  std::vector<std::string> out;
  DumpKey(HKEY_CLASSES_ROOT, "HKCR", &out);
  DumpKey(HKEY_CURRENT_USER, "HKCU", &out);
  DumpKey(HKEY_LOCAL_MACHINE, "HKLM", &out);
  std::sort(out.begin(), out.end());
  return out;
}

class ScriptRun {
 public:
  ScriptRun(const Registrar& registrar, bool utf16, std::span<const std::uint8_t> script)
      : registrar_(registrar), utf16_(utf16) {
    if (utf16) {
      for (std::size_t i = 0; i + 1 < script.size(); i += 2) {
        wide_.push_back(static_cast<char16_t>(script[i] << 8 | script[i + 1]));
      }
    } else {
      ascii_.assign(script.begin(), script.end());
    }
  }
  HRESULT Run(bool do_register) const {
    return utf16_ ? registrar_.Run(wide_, do_register) : registrar_.RunAscii(ascii_, do_register);
  }

 private:
  const Registrar& registrar_;
  bool utf16_;
  std::u16string wide_;
  std::string ascii_;
};

void Check(FuzzInput& in) {
  Registrar registrar;
  const int replacements = in.Byte() % 8;
  for (int i = 0; i < replacements; ++i) {
    const auto name_bytes = in.Bytes(in.Byte() % 16);
    const std::u16string name(name_bytes.begin(), name_bytes.end());
    std::u16string value;
    for (int n = in.Byte() % 64; n > 0 && !in.empty(); --n)
      value.push_back(static_cast<char16_t>(in.Number(2)));
    const HRESULT hr = registrar.AddReplacement(name, value);
    FUZZ_CHECK(hr == (name.empty() ? E_INVALIDARG : S_OK),
               "AddReplacement gave " << Hex(static_cast<unsigned>(hr)));
  }
  const bool utf16 = in.Byte() & 1;
  const ScriptRun script(registrar, utf16, in.Rest());

  const HRESULT unregistered_first = script.Run(false);
  FUZZ_CHECK(Dump().empty(), "unregistering wrote into an empty store");
  const HRESULT registered = script.Run(true);
  FUZZ_CHECK(
      (registered == Registrar::kSyntaxError) == (unregistered_first == Registrar::kSyntaxError),
      "registering gave " << Hex(registered) << ", unregistering " << Hex(unregistered_first));
  const std::vector<std::string> once = Dump();
  if (registered == Registrar::kSyntaxError) {
    FUZZ_CHECK(once.empty(), "a script that cannot be read wrote " << once.size() << " entries");
  }
  if (SUCCEEDED(registered)) {
    const HRESULT again = script.Run(true);
    FUZZ_CHECK(SUCCEEDED(again), "registering again gave " << Hex(static_cast<unsigned>(again)));
    const std::vector<std::string> twice = Dump();
    FUZZ_CHECK(twice == once,
               "registering twice left " << twice.size() << " entries, once " << once.size());
  }
  // Each unregistering removes, and adds nothing.
  std::vector<std::string> before = Dump();
  for (int pass = 0; pass < 2; ++pass) {
    const HRESULT unregistered = script.Run(false);
    FUZZ_CHECK((registered == Registrar::kSyntaxError) == (unregistered == Registrar::kSyntaxError),
               "registering gave " << Hex(registered) << ", unregistering " << Hex(unregistered));
    std::vector<std::string> after = Dump();
    FUZZ_CHECK(std::includes(before.begin(), before.end(), after.begin(), after.end()),
               "unregistering left " << after.size() << " entries, not all of the " << before.size()
                                     << " before it");
    before = std::move(after);
  }
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  const std::filesystem::path& folder = StoreFolder();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove_all(entry.path());
  }
  TslvRegistrySetFolder(folder.c_str());
  FuzzInput in(data, size);
  Check(in);
  return 0;
}
