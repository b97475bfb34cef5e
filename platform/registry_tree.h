// One root of the registry in memory, and its text form in the store's files.
#ifndef TSLV_PLATFORM_REGISTRY_TREE_H_
#define TSLV_PLATFORM_REGISTRY_TREE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tslv/platform/types.h>

namespace tslv::registry {

// Compares names as the registry does: without regard to letter case.
int CompareNames(std::u16string_view a, std::u16string_view b);
inline bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  return CompareNames(a, b) == 0;
}

struct Value {
  std::u16string name;  // empty: the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct Key {
  std::u16string name;
  std::vector<Key> subkeys;   // in CompareNames order
  std::vector<Value> values;  // in the order they were made

  Key* FindSubkey(std::u16string_view subkey_name);
  const Key* FindSubkey(std::u16string_view subkey_name) const;
  // The subkey of that name, made if missing; *created tells which.
  Key& AddSubkey(std::u16string_view subkey_name, bool* created);
  bool RemoveSubkey(std::u16string_view subkey_name);

  Value* FindValue(std::u16string_view value_name);
  const Value* FindValue(std::u16string_view value_name) const;
  void SetValue(std::u16string_view value_name, DWORD type, std::vector<BYTE> data);
  bool RemoveValue(std::u16string_view value_name);
};

// The key at the end of path below root, or null.
Key* FindPath(Key& root, std::span<const std::u16string> path);
const Key* FindPath(const Key& root, std::span<const std::u16string> path);

// The file form: a first line "tslv-registry 1", then for each key, parents
// before children, a line "key PATH" followed by one line "value TYPE HEX NAME"
// per value. PATH joins the names from the root with '\' (empty for the root
// itself); HEX is the data ("-" when empty); TYPE is decimal. Names are UTF-8
// with '%', '\' and control bytes written as %XX.
std::string Serialize(const Key& root);
// Null when text is not such a file.
std::optional<Key> Parse(std::string_view text);

}  // namespace tslv::registry

#endif  // TSLV_PLATFORM_REGISTRY_TREE_H_
