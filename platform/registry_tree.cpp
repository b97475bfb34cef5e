/*
 * Holds a registry root as a tree of keys and converts it to and from its line-based text form.
 * Subkeys are kept sorted by case-folded name and found by binary search, while values keep the
 * order in which they were added and are searched one by one. Writing walks the tree depth first,
 * with a "key" line for each key followed by its "value" lines; reading rebuilds the tree through
 * the same insertion method that callers use, and rejects the whole text at the first line it
 * cannot accept.
 */
#include "platform/registry_tree.h"
#include "platform/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace tslv::registry {
namespace {

// Upper case of the letters whose case the registry folds; others unchanged.
char16_t FoldCase(char16_t c) {
  // ASCII letters lie 0x20 above their capitals, so 'a' (0x61) becomes 'A' (0x41).
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  // 0xF7 is the division sign, not a letter, though it lies among the lower-case ones.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);  // Latin-1
  // The capital of this letter lies outside Latin-1, so the fixed distance does not apply.
  if (c == 0xFF) return 0x178;
  // 0x3C2, the final sigma, is left alone: subtracting 0x20 would give 0x3A2, which is no letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);                // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

// A linear search, because values are not sorted.
template <typename Entry>
auto FindNamed(std::vector<Entry>& entries, std::u16string_view name) {
  return std::find_if(entries.begin(), entries.end(),
                      [name](const Entry& e) { return NamesEqual(e.name, name); });
}

// Relies on keys being sorted by CompareNames; returns the match or the place where name has to be
// inserted.
auto LowerBound(std::vector<Key>& keys, std::u16string_view name) {
  return std::lower_bound(keys.begin(), keys.end(), name, [](const Key& k, std::u16string_view n) {
    return CompareNames(k.name, n) < 0;
  });
}

// Parse demands exactly this first line, so changing it makes existing files unreadable.
constexpr char kHeader[] = "tslv-registry 1";
constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscaped(std::u16string_view name, std::string& out) {
  for (char c : Utf16ToUtf8(name)) {
    auto byte = static_cast<unsigned char>(c);
    // Control characters would break the line structure, '\' separates names in a path, and '%'
    // starts an escape. A newline becomes %0A and a backslash %5C; spaces and bytes from 0x80 up
    // are written as they are.
    if (byte < 0x20 || byte == 0x7F || c == '%' || c == '\\') {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::u16string> Unescape(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // Both digits must be present: in "%4" i is 0 and 2 >= 2 fails the text, while "%41" has size
    // 3 and passes.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexDigit(text[i + 1]);
    int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Escapes stand for bytes, so decoding to UTF-16 has to wait until all of them are joined.
  return Utf8ToUtf16(bytes);
}

// path is one buffer shared by the whole recursion, already escaped, and is restored after each
// subkey. The root has an empty path and writes "key " with nothing after it.
void SerializeKey(const Key& key, std::string& path, std::string& out) {
  out += "key ";
  out += path;
  out += '\n';
  for (const Value& value : key.values) {
    out += "value ";
    out += std::to_string(value.type);
    out += ' ';
    // The dash keeps the field from being empty. A value Path of type 1 with bytes 41 00 is
    // written as "value 1 4100 Path", and without data as "value 1 - Path".
    if (value.data.empty()) out += '-';
    for (BYTE b : value.data) {
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 0xF];
    }
    out += ' ';
    AppendEscaped(value.name, out);
    out += '\n';
  }
  for (const Key& subkey : key.subkeys) {
    std::size_t mark = path.size();
    if (!path.empty()) path += '\\';
    AppendEscaped(subkey.name, path);
    SerializeKey(subkey, path, out);
    path.resize(mark);
  }
}

bool ParseValueLine(std::string_view rest, Key& key) {
  std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  DWORD type = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + space, type);
  // The number must fill the whole field, so "1x" is refused, as is a type too large for DWORD.
  if (error != std::errc() || end != rest.data() + space) return false;
  rest.remove_prefix(space + 1);
  space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  std::string_view hex = rest.substr(0, space);
  std::vector<BYTE> data;
  if (hex != "-") {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    data.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      int high = HexDigit(hex[i]);
      int low = HexDigit(hex[i + 1]);
      if (high < 0 || low < 0) return false;
      data.push_back(static_cast<BYTE>(high * 16 + low));
    }
  }
  // The name is the rest of the line, so it may contain spaces or be empty.
  std::optional<std::u16string> name = Unescape(rest.substr(space + 1));
  // A second value of the same name would be hidden behind the first by FindValue, so the file is
  // refused.
  if (!name || key.FindValue(*name) != nullptr) return false;
  key.values.push_back(Value{std::move(*name), type, std::move(data)});
  return true;
}

// The key that a "key" line names, made with the keys above it if missing.
Key* ParseKeyLine(std::string_view path, Key& root) {
  Key* key = &root;
  while (!path.empty()) {
    std::size_t cut = path.find('\\');
    // Splitting comes before unescaping, so a %5C inside a name is not taken for a separator.
    std::optional<std::u16string> name = Unescape(path.substr(0, cut));
    if (!name || name->empty()) return nullptr;
    bool created = false;
    key = &key->AddSubkey(*name, &created);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    // An empty rest after a separator means the path ended in one, which would otherwise pass
    // unnoticed.
    if (cut != std::string_view::npos && path.empty()) return nullptr;
  }
  return key;
}

}  // namespace

// Defines the order of subkeys, so a change here would break the binary search in trees already
// built. Case is ignored and a prefix comes first: "ab" equals "AB" and precedes "ABC".
int CompareNames(std::u16string_view a, std::u16string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]);
    char16_t y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Key* Key::FindSubkey(std::u16string_view subkey_name) {
  auto it = LowerBound(subkeys, subkey_name);
  return (it != subkeys.end() && NamesEqual(it->name, subkey_name)) ? &*it : nullptr;
}

const Key* Key::FindSubkey(std::u16string_view subkey_name) const {
  return const_cast<Key*>(this)->FindSubkey(subkey_name);
}

// Returns the existing key, with its original spelling, or inserts an empty one at its sorted
// place. The insertion may move siblings, so pointers to them are invalid afterwards.
Key& Key::AddSubkey(std::u16string_view subkey_name, bool* created) {
  auto it = LowerBound(subkeys, subkey_name);
  *created = it == subkeys.end() || !NamesEqual(it->name, subkey_name);
  if (*created) {
    it = subkeys.insert(it, Key{});
    it->name = subkey_name;
  }
  return *it;
}

bool Key::RemoveSubkey(std::u16string_view subkey_name) {
  auto it = LowerBound(subkeys, subkey_name);
  if (it == subkeys.end() || !NamesEqual(it->name, subkey_name)) return false;
  // The key's subkeys and values go with it.
  subkeys.erase(it);
  return true;
}

Value* Key::FindValue(std::u16string_view value_name) {
  auto it = FindNamed(values, value_name);
  return it == values.end() ? nullptr : &*it;
}

const Value* Key::FindValue(std::u16string_view value_name) const {
  return const_cast<Key*>(this)->FindValue(value_name);
}

// An existing value keeps its position and the spelling of its name; a new one goes to the end.
void Key::SetValue(std::u16string_view value_name, DWORD type, std::vector<BYTE> data) {
  Value* value = FindValue(value_name);
  if (value == nullptr) {
    values.push_back(Value{std::u16string(value_name), type, std::move(data)});
    return;
  }
  value->type = type;
  value->data = std::move(data);
}

bool Key::RemoveValue(std::u16string_view value_name) {
  auto it = FindNamed(values, value_name);
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

// An empty path yields root itself; the first missing name ends the walk with null.
Key* FindPath(Key& root, std::span<const std::u16string> path) {
  Key* key = &root;
  for (const std::u16string& name : path) {
    key = key->FindSubkey(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

const Key* FindPath(const Key& root, std::span<const std::u16string> path) {
  return FindPath(const_cast<Key&>(root), path);
}

std::string Serialize(const Key& root) {
  std::string out = kHeader;
  out += '\n';
  std::string path;
  SerializeKey(root, path, out);
  return out;
}

std::optional<Key> Parse(std::string_view text) {
  Key root;
  if (text.empty()) return root;  // a root that was never written
  std::size_t eol = text.find('\n');
  if (eol == std::string_view::npos || text.substr(0, eol) != kHeader) return std::nullopt;
  text.remove_prefix(eol + 1);
  // Values belong to the latest "key" line, so one before any such line is an error. The pointer
  // is set anew by each key line, since adding keys may move the one it referred to.
  Key* key = nullptr;
  while (!text.empty()) {
    eol = text.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;  // a file cut short
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    if (line.starts_with("key ")) {
      key = ParseKeyLine(line.substr(4), root);
      if (key == nullptr) return std::nullopt;
    } else if (line.starts_with("value ")) {
      if (key == nullptr || !ParseValueLine(line.substr(6), *key)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return root;
}

}  // namespace tslv::registry
