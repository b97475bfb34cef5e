// The Reg* functions over the registry store. A handle names its root and
// the path of its key, so a key deleted through another handle (or by
// another process) gives ERROR_KEY_DELETED, and a key made again under the
// same path is the same key to an open handle.
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tslv/platform/registry.h>

#include "platform/registry_store.h"
#include "platform/registry_tree.h"
#include "platform/utf8_text.h"

namespace tslv::registry {
namespace {

// Counted in UTF-16 units and applied to one name between backslashes; the path as a whole has no
// limit of its own here.
constexpr std::size_t kMaxKeyNameLength = 255;
// Also in UTF-16 units; RegSetValueExW applies it, while queries and deletes look a name up
// without checking its length.
constexpr std::size_t kMaxValueNameLength = 16383;

// What a handle stands for. It holds names and no pointer into a tree, because the store may
// replace its cached tree between two calls; the path is walked again from the root for every
// lookup.
struct OpenKey {
  Root root = Root::kClassesRoot;
  // Names from the root downwards; empty means the root itself.
  std::vector<std::u16string> path;
  // The rights asked for when the handle was opened, recorded as given; the functions that query,
  // set, enumerate or create test their own bit in it.
  REGSAM access = 0;
  // True only in the copy Resolve makes for a predefined root, and still true after names were
  // appended to that copy, so callers test path as well. Entries in the handle table have it
  // false.
  bool predefined = false;
};

// The mutex guards both other fields. It is held just for a lookup, an insertion or an erasure and
// released before the store is called, so it never nests with the store's own mutex.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, OpenKey> keys;
  std::uintptr_t next = 0x1000;  // far below the predefined handles; never reused
};

// The table is allocated once and not destroyed, so its mutex and map outlast static destruction.
HandleTable& Handles() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// Accepts both ways a 32-bit root constant can be widened to a 64-bit pointer: 0x80000001 may
// arrive with a zero upper half or sign-extended as 0xFFFFFFFF80000001, and both give
// kCurrentUser.
std::optional<Root> PredefinedRoot(HKEY key) {
  auto bits = reinterpret_cast<std::uintptr_t>(key);
  std::uint64_t high = static_cast<std::uint64_t>(bits) >> 32;
  std::uint32_t low = static_cast<std::uint32_t>(bits);
  // Without this test a value such as 0x180000001 would pass for a root on the strength of its
  // lower half alone.
  if (high != 0 && high != 0xFFFFFFFFu) return std::nullopt;
  switch (low) {
    case 0x80000000u:
      return Root::kClassesRoot;
    case 0x80000001u:
      return Root::kCurrentUser;
    case 0x80000002u:
      return Root::kLocalMachine;
    default:
      return std::nullopt;
  }
}

// Gives the caller its own copy of the entry, made under the lock. A RegCloseKey on another thread
// can then erase the entry without disturbing an operation that has already resolved it.
LONG Resolve(HKEY key, OpenKey* out) {
  if (std::optional<Root> root = PredefinedRoot(key)) {
    *out = OpenKey{*root, {}, KEY_ALL_ACCESS, true};
    return ERROR_SUCCESS;
  }
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.keys.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == table.keys.end()) return ERROR_INVALID_HANDLE;
  *out = it->second;
  return ERROR_SUCCESS;
}

// Stores key under a fresh number: the first handles are 0x1000, 0x1004 and 0x1008.
HKEY AddHandle(OpenKey key) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::uintptr_t handle = table.next;
  table.next += 4;
  // The key may have begun as Resolve's copy of a predefined root; as a table entry it must no
  // longer count as one.
  key.predefined = false;
  table.keys.emplace(handle, std::move(key));
  return reinterpret_cast<HKEY>(handle);
}

// Null reads as the empty name, which means the key itself in a sub key argument and the value
// with the empty name in a value argument.
std::u16string_view View(LPCWSTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Appends the names of a path below a key; one trailing '\' is allowed.
LONG AppendPath(std::u16string_view sub_key, std::vector<std::u16string>* path) {
  // "A\B\" loses its last separator and gives A and B. A leading or doubled separator produces an
  // empty name and is refused. Names appended before a failure stay in *path, so a caller must
  // discard it on error.
  if (!sub_key.empty() && sub_key.back() == u'\\') sub_key.remove_suffix(1);
  while (!sub_key.empty()) {
    std::size_t cut = sub_key.find(u'\\');
    std::u16string_view name = sub_key.substr(0, cut);
    if (name.empty() || name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    path->emplace_back(name);
    if (cut == std::u16string_view::npos) break;
    sub_key.remove_prefix(cut + 1);
    // Nothing is left after a separator only if the text ended in two of them, as in "A\\", since
    // one was already taken off above.
    if (sub_key.empty()) return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

// The types whose data is UTF-16 text. RegQueryValueExA converts these to UTF-8 and returns data
// of other types byte for byte.
bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The exported functions report failures as codes; the store's containers
// may throw only for lack of memory.
template <typename Body>
LONG Guarded(Body body) {
  // Locks and file descriptors held by body are released while the exception unwinds, before the
  // code is returned, and no exception crosses into the caller of an extern "C" function.
  try {
    return body();
  } catch (...) {
    return ERROR_OUTOFMEMORY;
  }
}

// The key sub_key names below hKey; *base_depth is where hKey's own path ends.
LONG ResolveBelow(HKEY hKey, LPCWSTR sub_key, OpenKey* key, std::size_t* base_depth) {
  // The depth lets callers tell a vanished base key from a missing subkey. With hKey open on
  // Software and sub_key "A\B", the path becomes Software, A, B and *base_depth is 1.
  LONG result = Resolve(hKey, key);
  if (result != ERROR_SUCCESS) return result;
  *base_depth = key->path.size();
  return AppendPath(View(sub_key), &key->path);
}

// A predefined root opened as itself is handed back as it came.
HKEY HandleFor(HKEY hKey, OpenKey key, REGSAM access) {
  // Both conditions matter: a key below a predefined root still has predefined set but needs a
  // handle of its own. For the root itself access is ignored, as Resolve grants it KEY_ALL_ACCESS
  // on each call.
  if (key.predefined && key.path.empty()) return hKey;
  key.access = access;
  return AddHandle(std::move(key));
}

// Opens an existing key without creating anything. *phkResult is cleared first, so it is null
// after any later failure.
LONG OpenKeyImpl(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey key;
  std::size_t base_depth = 0;
  LONG result = ResolveBelow(hKey, lpSubKey, &key, &base_depth);
  if (result != ERROR_SUCCESS) return result;
  // A predefined root opened as itself needs no lookup, so this case succeeds without touching its
  // file.
  if (!(key.predefined && key.path.empty())) {
    result = ReadRoot(key.root, [&](const Key& root) {
      const std::span<const std::u16string> path(key.path);
      // The base is looked up first because a missing base and a missing subkey give different
      // codes; the full path alone could not tell them apart.
      if (FindPath(root, path.first(base_depth)) == nullptr) return ERROR_KEY_DELETED;
      return FindPath(root, path) == nullptr ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    });
    if (result != ERROR_SUCCESS) return result;
  }
  *phkResult = HandleFor(hKey, std::move(key), samDesired);
  return ERROR_SUCCESS;
}

// Serves both query functions. A null lpData asks for the size alone. *lpcbData is the buffer size
// on entry and the data size on return, also with ERROR_MORE_DATA, so the caller can allocate and
// ask again.
LONG QueryValueImpl(HKEY hKey, std::u16string_view name, LPDWORD lpReserved, LPDWORD lpType,
                    LPBYTE lpData, LPDWORD lpcbData, bool as_utf8) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  OpenKey key;
  LONG result = Resolve(hKey, &key);
  if (result != ERROR_SUCCESS) return result;
  if ((key.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  DWORD type = 0;
  // Type and data are copied out of the callback because the tree may be used only while the store
  // holds its mutex.
  std::vector<BYTE> data;
  result = ReadRoot(key.root, [&](const Key& root) {
    const Key* found = FindPath(root, key.path);
    if (found == nullptr) return ERROR_KEY_DELETED;
    const Value* value = found->FindValue(name);
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    type = value->type;
    data = value->data;
    return ERROR_SUCCESS;
  });
  if (result != ERROR_SUCCESS) return result;
  if (as_utf8 && IsStringType(type)) {
    // The conversion comes before the size check, so sizes count UTF-8 bytes: "Hi" with its NUL is
    // stored as 6 bytes and reported as 3. The division drops an odd last byte, so 7 stored bytes
    // give 3 units.
    std::u16string units(data.size() / 2, u'\0');
    std::memcpy(units.data(), data.data(), units.size() * sizeof(char16_t));
    std::string text = tslv::Utf16ToUtf8(units);
    data.assign(text.begin(), text.end());
  }
  if (lpType != nullptr) *lpType = type;
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  auto size = static_cast<DWORD>(data.size());
  // A buffer that is too small receives nothing rather than a truncated value.
  if (lpData != nullptr && *lpcbData < size) result = ERROR_MORE_DATA;
  if (lpData != nullptr && result == ERROR_SUCCESS && size != 0) {
    std::memcpy(lpData, data.data(), size);
  }
  *lpcbData = size;
  return result;
}

// Removes the key at the end of sub_key below hKey; with whole_tree its
// subkeys go with it, otherwise a key with subkeys stays.
LONG DeleteKeyImpl(HKEY hKey, LPCWSTR lpSubKey, bool whole_tree) {
  OpenKey key;
  LONG result = Resolve(hKey, &key);
  if (result != ERROR_SUCCESS) return result;
  // Kept apart from key.path so that a missing hKey gives ERROR_KEY_DELETED and a missing name
  // below it ERROR_FILE_NOT_FOUND.
  std::vector<std::u16string> sub_path;
  result = AppendPath(View(lpSubKey), &sub_path);
  if (result != ERROR_SUCCESS) return result;
  // An empty path names hKey itself, which this function does not remove; only the whole-tree form
  // gives it a meaning, which is to empty hKey.
  if (sub_path.empty() && !whole_tree) return ERROR_INVALID_PARAMETER;
  return UpdateRoot(key.root, [&](Key& root, bool* changed) {
    Key* parent = FindPath(root, key.path);
    if (parent == nullptr) return ERROR_KEY_DELETED;
    if (sub_path.empty()) {  // the tree below hKey, hKey itself staying
      *changed = !parent->subkeys.empty() || !parent->values.empty();
      parent->subkeys.clear();
      parent->values.clear();
      return ERROR_SUCCESS;
    }
    // Stops at the parent of the last name, since a key is removed through its parent. For A\B\C
    // the loop steps into A and B, and C is looked up after it.
    for (std::size_t i = 0; i + 1 < sub_path.size(); ++i) {
      parent = parent->FindSubkey(sub_path[i]);
      if (parent == nullptr) return ERROR_FILE_NOT_FOUND;
    }
    const Key* target = parent->FindSubkey(sub_path.back());
    if (target == nullptr) return ERROR_FILE_NOT_FOUND;
    if (!whole_tree && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
    // This ends the life of *target, so every test on it has to come before.
    parent->RemoveSubkey(sub_path.back());
    *changed = true;
    return ERROR_SUCCESS;
  });
}

// Copies name with its NUL into buffer if it fits; else reports the size needed.
LONG CopyName(std::u16string_view name, LPWSTR buffer, LPDWORD count) {
  // On input *count includes room for the NUL, on success it excludes it. "Ab" needs 3 units: with
  // *count 2 nothing is written and *count becomes 3; with 3 the name is copied and *count becomes
  // 2.
  if (name.size() + 1 > *count) {
    *count = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = u'\0';
  *count = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace tslv::registry

using namespace tslv::registry;

extern "C" {

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                             PHKEY phkResult) {
  return Guarded([&] { return OpenKeyImpl(hKey, lpSubKey, samDesired, phkResult); });
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                             PHKEY phkResult) {
  return Guarded([&] {
    if (lpSubKey == nullptr) return OpenKeyImpl(hKey, nullptr, samDesired, phkResult);
    // Narrow strings are read as UTF-8, and text that does not convert is refused instead of
    // opening a key with an altered name.
    std::optional<std::u16string> sub_key = tslv::Utf8ToUtf16(lpSubKey);
    if (!sub_key) {
      // OpenKeyImpl, which otherwise clears the result, is not reached on this path.
      if (phkResult != nullptr) *phkResult = nullptr;
      return ERROR_INVALID_PARAMETER;
    }
    return OpenKeyImpl(hKey, sub_key->c_str(), samDesired, phkResult);
  });
}

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/,
                               DWORD /*dwOptions*/, REGSAM samDesired,
                               const LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                               PHKEY phkResult, LPDWORD lpdwDisposition) {
  return Guarded([&] {
    if (phkResult == nullptr || lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey key;
    std::size_t base_depth = 0;
    LONG result = ResolveBelow(hKey, lpSubKey, &key, &base_depth);
    if (result != ERROR_SUCCESS) return result;
    bool created = false;
    // Names below hKey may have to be made, which needs the writing path even if all of them turn
    // out to exist; the file is then left alone because *changed stays false.
    if (key.path.size() > base_depth) {
      result = UpdateRoot(key.root, [&](Key& root, bool* changed) {
        const std::span<const std::u16string> path(key.path);
        Key* found = FindPath(root, path.first(base_depth));
        if (found == nullptr) return ERROR_KEY_DELETED;
        // The right to create is demanded only when some part of the path is missing, so a handle
        // without it can still open existing keys here.
        if (FindPath(*found, path.subspan(base_depth)) == nullptr &&
            (key.access & KEY_CREATE_SUB_KEY) == 0) {
          return ERROR_ACCESS_DENIED;
        }
        // created ends with the result for the last name, which is enough because everything below
        // a new key is new too. If only A exists, A\B\C gives false, true, true. found stays valid
        // since each step inserts into the vector of the key just reached.
        for (std::size_t i = base_depth; i < key.path.size(); ++i) {
          found = &found->AddSubkey(key.path[i], &created);
          *changed = *changed || created;
        }
        return ERROR_SUCCESS;
      });
    } else if (!key.predefined) {
      // With no names given, hKey is reopened as it is and must still exist; a predefined root
      // skips this check.
      result = ReadRoot(key.root, [&](const Key& root) {
        return FindPath(root, key.path) == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
      });
    }
    if (result != ERROR_SUCCESS) return result;
    *phkResult = HandleFor(hKey, std::move(key), samDesired);
    if (lpdwDisposition != nullptr) {
      *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (PredefinedRoot(hKey)) return ERROR_SUCCESS;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Closing a handle twice gives ERROR_INVALID_HANDLE the second time and cannot hit another key,
  // because numbers are not handed out again.
  return table.keys.erase(reinterpret_cast<std::uintptr_t>(hKey)) == 1 ? ERROR_SUCCESS
                                                                       : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&] {
    return QueryValueImpl(hKey, View(lpValueName), lpReserved, lpType, lpData, lpcbData, false);
  });
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&] {
    // A null name becomes the empty name here, as View does for the wide form.
    std::optional<std::u16string> name = tslv::Utf8ToUtf16(
        lpValueName == nullptr ? std::string_view() : std::string_view(lpValueName));
    if (!name) return ERROR_INVALID_PARAMETER;
    return QueryValueImpl(hKey, *name, lpReserved, lpType, lpData, lpcbData, true);
  });
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                              const BYTE* lpData, DWORD cbData) {
  return Guarded([&] {
    std::u16string_view name = View(lpValueName);
    if ((lpData == nullptr && cbData != 0) || name.size() > kMaxValueNameLength) {
      return ERROR_INVALID_PARAMETER;
    }
    OpenKey key;
    LONG result = Resolve(hKey, &key);
    if (result != ERROR_SUCCESS) return result;
    if ((key.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // The copy is made before the store is entered, so a failed allocation leaves the registry
    // untouched.
    std::vector<BYTE> data(lpData, lpData + cbData);
    return UpdateRoot(key.root, [&](Key& root, bool* changed) {
      Key* found = FindPath(root, key.path);
      if (found == nullptr) return ERROR_KEY_DELETED;
      // Setting a value to what it already holds leaves *changed false, and the store then skips
      // rewriting the file.
      const Value* old = found->FindValue(name);
      *changed = old == nullptr || old->type != dwType || old->data != data;
      if (*changed) found->SetValue(name, dwType, std::move(data));
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Guarded([&] {
    OpenKey key;
    LONG result = Resolve(hKey, &key);
    if (result != ERROR_SUCCESS) return result;
    if ((key.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return UpdateRoot(key.root, [&](Key& root, bool* changed) {
      Key* found = FindPath(root, key.path);
      if (found == nullptr) return ERROR_KEY_DELETED;
      *changed = found->RemoveValue(View(lpValueName));
      return *changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  // Null is refused here because View would turn it into an empty path; RegDeleteTreeW accepts
  // null for that very meaning.
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] { return DeleteKeyImpl(hKey, lpSubKey, false); });
}

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&] { return DeleteKeyImpl(hKey, lpSubKey, true); });
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                             LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                             PFILETIME lpftLastWriteTime) {
  return Guarded([&] {
    if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr) {
      return ERROR_INVALID_PARAMETER;
    }
    OpenKey key;
    LONG result = Resolve(hKey, &key);
    if (result != ERROR_SUCCESS) return result;
    if ((key.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    result = ReadRoot(key.root, [&](const Key& root) {
      const Key* found = FindPath(root, key.path);
      if (found == nullptr) return ERROR_KEY_DELETED;
      // The index is a position in the sorted subkeys at this moment. After the key at 0 is
      // deleted, the former 1 is the new 0, so a loop that deletes as it goes must keep asking for
      // 0.
      if (dwIndex >= found->subkeys.size()) return ERROR_NO_MORE_ITEMS;
      return CopyName(found->subkeys[dwIndex].name, lpName, lpcchName);
    });
    if (result != ERROR_SUCCESS) return result;
    // Class and time are not looked up: the class comes back empty and the time zero for any key.
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = u'\0';
    if (lpcchClass != nullptr) *lpcchClass = 0;
    if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&] {
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
        (lpData != nullptr && lpcbData == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    OpenKey key;
    LONG result = Resolve(hKey, &key);
    if (result != ERROR_SUCCESS) return result;
    if ((key.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return ReadRoot(key.root, [&](const Key& root) {
      const Key* found = FindPath(root, key.path);
      if (found == nullptr) return ERROR_KEY_DELETED;
      if (dwIndex >= found->values.size()) return ERROR_NO_MORE_ITEMS;
      const Value& value = found->values[dwIndex];
      if (lpType != nullptr) *lpType = value.type;
      auto size = static_cast<DWORD>(value.data.size());
      // Decided before *lpcbData is overwritten below. The dereference relies on the argument
      // check above, which refuses lpData without lpcbData.
      bool data_fits = lpData == nullptr || *lpcbData >= size;
      // Name and data are handled independently, so one call reports both sizes and a part that
      // fits is delivered even when the other does not.
      LONG name_result = CopyName(value.name, lpValueName, lpcchValueName);
      if (lpcbData != nullptr) {
        if (lpData != nullptr && data_fits && size != 0) {
          std::memcpy(lpData, value.data.data(), size);
        }
        *lpcbData = size;
      }
      return (name_result == ERROR_SUCCESS && data_fits) ? ERROR_SUCCESS : ERROR_MORE_DATA;
    });
  });
}

void TslvRegistrySetFolder(const char* folder) {
  try {
    // Null selects the default folder. Open handles stay valid and look for the same path in the
    // new folder, as they hold only names.
    SetFolder(folder == nullptr ? std::string() : std::string(folder));
  } catch (...) {
    // Without memory for the name the store keeps the folder it had.
  }
}

}  // extern "C"
