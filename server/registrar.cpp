/*
 * Turns a registry script into keys and values, or removes what such a script names. Run hands the
 * text to Parser, which pulls tokens from Lexer with the replacements already put in and builds a
 * tree of entries for each root block. Only when the whole script has parsed do Register or
 * Unregister walk that tree, so a malformed script changes nothing in the registry. A registry
 * failure stops the walk at once and leaves the steps before it in place. Replacements must be
 * added before the Run that uses them, since an unknown name counts as a syntax error.
 */
#include "server/registrar.h"

#include <cstdint>
#include <new>
#include <optional>

namespace tslv {
namespace {

// One entry of a block: a key with its own entries, or a named value.
struct Entry {
  bool is_value = false;
  bool no_remove = false;
  bool force_remove = false;
  std::u16string name;
  bool has_data = false;  // a key's default value, or always for a value
  DWORD type = 0;
  std::vector<BYTE> data;
  std::vector<Entry> entries;
};

// The root is one of the predefined handles, so nobody closes it.
struct RootBlock {
  HKEY root;
  std::vector<Entry> entries;
};

using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;

struct Token {
  enum Kind { kEnd, kWord, kQuoted, kOpen, kClose, kEquals };
  Kind kind = kEnd;
  std::u16string text;
  bool literal = true;  // no replacement went into it, so it may be a keyword
};

// Folds only a to z, whatever the locale; any other character matches itself alone.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - u'a' + u'A' : c; }

bool SameWord(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// Wraps a positive system code as an HRESULT: 5 becomes 0x80070005. Zero stays S_OK, and a
// negative code passes through as it is.
HRESULT FromWin32(LONG code) {
  return code <= 0
             ? static_cast<HRESULT>(code)
             : static_cast<HRESULT>((static_cast<std::uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}

// The pointer borrows the string's buffer, so it holds only while the string lives unchanged.
LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// Splits a script into tokens, putting the replacements in as it goes.
class Lexer {
 public:
  // Keeps a view of the script and a reference to the replacements; both must outlive the lexer.
  // The tokens own their text.
  Lexer(std::u16string_view script, const Replacements& replacements)
      : rest_(script), replacements_(replacements) {}

  // False if the script is malformed here.
  bool Next(Token* token) {
    while (!rest_.empty() && IsSpace(rest_.front())) rest_.remove_prefix(1);
    token->text.clear();
    token->literal = true;
    if (rest_.empty()) {
      token->kind = Token::kEnd;
      return true;
    }
    if (rest_.front() == u'=') {
      rest_.remove_prefix(1);
      token->kind = Token::kEquals;
      return true;
    }
    if (rest_.front() == u'\'') return Quoted(token);
    std::size_t end = 0;
    // A brace does not end a word, so an identifier such as {0A-1B} stays in one piece. A brace
    // that opens or closes a block must therefore stand apart from other words.
    while (end < rest_.size() && !IsSpace(rest_[end]) && rest_[end] != u'=' &&
           rest_[end] != u'\'') {
      ++end;
    }
    std::u16string_view word = rest_.substr(0, end);
    rest_.remove_prefix(end);
    if (word == u"{" || word == u"}") {
      token->kind = word == u"{" ? Token::kOpen : Token::kClose;
      return true;
    }
    token->kind = Token::kWord;
    return Expand(word, token);
  }

 private:
  bool Quoted(Token* token) {
    token->kind = Token::kQuoted;
    std::u16string raw;
    // Starts past the opening quote. A doubled quote stands for one quote and does not end the
    // text: 'it''s' gives it's.
    for (std::size_t i = 1; i < rest_.size(); ++i) {
      if (rest_[i] != u'\'') {
        raw += rest_[i];
      } else if (i + 1 < rest_.size() && rest_[i + 1] == u'\'') {
        raw += u'\'';
        ++i;
      } else {
        rest_.remove_prefix(i + 1);
        // The quotes are resolved before the replacements go in, so a quote inside a replacement's
        // value cannot end the text.
        return Expand(raw, token);
      }
    }
    return false;  // no closing quote
  }

  // Appends text to the token with every %name% replaced.
  bool Expand(std::u16string_view text, Token* token) {
    // With A replaced by x, p%A%q%% becomes pxq%: an empty name between two percent signs stands
    // for one sign. A lone sign or an unknown name fails. Inserted values are not scanned again,
    // so a percent sign in them is plain text.
    while (!text.empty()) {
      std::size_t percent = text.find(u'%');
      token->text += text.substr(0, percent);
      if (percent == std::u16string_view::npos) return true;
      std::size_t close = text.find(u'%', percent + 1);
      if (close == std::u16string_view::npos) return false;
      std::u16string_view name = text.substr(percent + 1, close - percent - 1);
      if (name.empty()) {
        token->text += u'%';
      } else {
        const std::u16string* value = Find(name);
        if (value == nullptr) return false;
        token->text += *value;
        token->literal = false;
      }
      text.remove_prefix(close + 1);
    }
    return true;
  }

  const std::u16string* Find(std::u16string_view name) const {
    // Names are compared exactly, case included, unlike the script's keywords.
    for (const auto& [key, value] : replacements_) {
      if (key == name) return &value;
    }
    return nullptr;
  }

  std::u16string_view rest_;
  const Replacements& replacements_;
};

// A recursive descent parser with one token of look-ahead in token_. Each step that succeeds
// leaves token_ where the next one expects it, and the first failure abandons the whole parse.
class Parser {
 public:
  Parser(std::u16string_view script, const Replacements& replacements)
      : lexer_(script, replacements) {}

  std::optional<std::vector<RootBlock>> Parse() {
    std::vector<RootBlock> blocks;
    if (!Advance()) return std::nullopt;
    while (token_.kind != Token::kEnd) {
      std::optional<HKEY> root = RootNamed();
      if (!root || !Advance() || token_.kind != Token::kOpen || !Advance()) return std::nullopt;
      blocks.push_back(RootBlock{*root, {}});
      // The pointer into blocks stays good because nothing is added to blocks until Block returns.
      if (!Block(&blocks.back().entries)) return std::nullopt;
    }
    return blocks;
  }

 private:
  bool Advance() { return lexer_.Next(&token_); }

  // Only a bare word typed in the script itself counts. A key called val can thus be named in
  // quotes, and no replacement can turn into a root or a flag.
  bool IsKeyword(std::u16string_view keyword) const {
    return token_.kind == Token::kWord && token_.literal && SameWord(token_.text, keyword);
  }

  std::optional<HKEY> RootNamed() const {
    if (IsKeyword(u"HKCR") || IsKeyword(u"HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
    if (IsKeyword(u"HKCU") || IsKeyword(u"HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
    if (IsKeyword(u"HKLM") || IsKeyword(u"HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
    return std::nullopt;
  }

  // Entries up to and past the closing brace; token_ is the first of them.
  bool Block(std::vector<Entry>* entries) {
    while (token_.kind != Token::kClose) {
      if (token_.kind == Token::kEnd) return false;
      Entry entry;
      // Flags may come in any order and repeat, but must stand before val and the name.
      for (;;) {
        if (IsKeyword(u"NoRemove")) {
          entry.no_remove = true;
        } else if (IsKeyword(u"ForceRemove")) {
          entry.force_remove = true;
        } else {
          break;
        }
        if (!Advance()) return false;
      }
      // The two flags contradict each other: one keeps the key at removal, the other deletes it
      // with everything below.
      if (entry.no_remove && entry.force_remove) return false;
      if (IsKeyword(u"val")) {
        entry.is_value = true;
        // A value has no tree to delete, so only NoRemove may go with it.
        if (entry.force_remove || !Advance()) return false;
      }
      if (!Name(&entry) || !Advance()) return false;
      if (token_.kind == Token::kEquals) {
        if (!Advance() || !Data(&entry) || !Advance()) return false;
      } else if (entry.is_value) {
        return false;  // a value needs its data
      }
      if (token_.kind == Token::kOpen) {
        if (entry.is_value || !Advance() || !Block(&entry.entries)) return false;
      }
      entries->push_back(std::move(entry));
    }
    return Advance();
  }

  bool Name(Entry* entry) const {
    if (token_.kind != Token::kWord && token_.kind != Token::kQuoted) return false;
    // A '\' would reach another key, and so would a NUL, which ends the
    // name where the registry reads it.
    if (token_.text.find_first_of(std::u16string_view(u"\\\0", 2)) != std::u16string::npos) {
      return false;
    }
    // An empty name is allowed for a value, where it means the key's default value; an empty key
    // name would mean the parent itself.
    if (token_.text.empty() && !entry->is_value) return false;
    entry->name = token_.text;
    return true;
  }

  // The type letter at token_ and the quoted text after it.
  bool Data(Entry* entry) {
    if (token_.kind != Token::kWord || !token_.literal || token_.text.size() != 1) return false;
    char16_t letter = AsciiUpper(token_.text[0]);
    if (!Advance() || token_.kind != Token::kQuoted) return false;
    // Refers to the current token, so it must not be used after another Advance.
    const std::u16string& text = token_.text;
    entry->has_data = true;
    if (letter == u'S') {
      entry->type = REG_SZ;
      // The size counts the terminating NUL, whose two bytes are the zeros that resize leaves: AB
      // is stored as 41 00 42 00 00 00.
      entry->data.resize((text.size() + 1) * sizeof(char16_t));
      for (std::size_t i = 0; i < text.size(); ++i) {  // UTF-16, low byte first
        entry->data[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        entry->data[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
      }
      return true;
    }
    if (letter == u'D') {
      std::optional<DWORD> number = Number(text);
      if (!number) return false;
      entry->type = REG_DWORD;
      // Low byte first: 258, which is 0x102, is stored as 02 01 00 00.
      for (int shift = 0; shift < 32; shift += 8) {
        entry->data.push_back(static_cast<BYTE>(*number >> shift));
      }
      return true;
    }
    if (letter == u'B') {
      // Two digits make a byte, so 0AFF gives 0A FF; empty text gives empty data.
      if (text.size() % 2 != 0) return false;
      entry->type = REG_BINARY;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        entry->data.push_back(static_cast<BYTE>(high * 16 + low));
      }
      return true;
    }
    return false;
  }

  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    c = AsciiUpper(c);
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // Decimal, or hexadecimal after 0x; 32 bits at most.
  static std::optional<DWORD> Number(std::u16string_view text) {
    unsigned base = 10;
    // Needs a digit after the prefix: 0x1F is 31, while 0x alone is read as decimal and fails at
    // the x.
    if (text.size() > 2 && text[0] == u'0' && AsciiUpper(text[1]) == u'X') {
      base = 16;
      text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char16_t c : text) {
      int digit = HexDigit(c);
      if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
      value = value * base + static_cast<unsigned>(digit);
      // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<DWORD>(value);
  }

  Lexer lexer_;
  Token token_;
};

// A null name sets the key's default value.
HRESULT SetData(HKEY key, const std::u16string* name, const Entry& entry) {
  LONG result = RegSetValueExW(key, name == nullptr ? nullptr : Wide(*name), 0, entry.type,
                               entry.data.data(), static_cast<DWORD>(entry.data.size()));
  return FromWin32(result);
}

// Works in script order, each key before its own entries. Existing keys are opened and added to,
// unless ForceRemove asks for a fresh start.
HRESULT Register(HKEY parent, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (entry.is_value) {
      HRESULT hr = SetData(parent, &entry.name, entry);
      if (FAILED(hr)) return hr;
      continue;
    }
    if (entry.force_remove) {
      LONG result = RegDeleteTreeW(parent, Wide(entry.name));
      // A key that was not there is no failure, as on a first registration.
      if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return FromWin32(result);
    }
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(parent, Wide(entry.name), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return FromWin32(result);
    HRESULT hr = entry.has_data ? SetData(key, nullptr, entry) : S_OK;
    if (SUCCEEDED(hr)) hr = Register(key, entry.entries);
    // Closed before the result is looked at, so a failure below leaks no handle.
    RegCloseKey(key);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool HasSubkeys(HKEY key) {
  char16_t name[256];
  DWORD count = 256;
  LONG result = RegEnumKeyExW(key, 0, reinterpret_cast<LPWSTR>(name), &count, nullptr, nullptr,
                              nullptr, nullptr);
  // A name too long for the buffer still proves that a subkey exists.
  return result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
}

// The keys of the classes' root that each view of the registry has apart;
// everything else there both views share.
bool IsPerViewClassesKey(std::u16string_view name) {
  static constexpr std::u16string_view kPerView[] = {u"CLSID", u"DirectShow", u"Interface",
                                                     u"Media Type", u"MediaFoundation"};
  for (std::u16string_view per_view : kPerView) {
    if (SameWord(name, per_view)) return true;
  }
  return false;
}

// Undoes what Register made, children before their key. Things already gone are passed over, so it
// can run again after a partial removal. With keep_shared, values and keys outside the per-view
// list are left alone.
HRESULT Unregister(HKEY parent, const std::vector<Entry>& entries, bool keep_shared = false) {
  for (const Entry& entry : entries) {
    if (keep_shared && (entry.is_value || !IsPerViewClassesKey(entry.name))) continue;
    LONG result = ERROR_SUCCESS;
    if (entry.is_value) {
      if (!entry.no_remove) result = RegDeleteValueW(parent, Wide(entry.name));
    } else if (entry.force_remove) {
      result = RegDeleteTreeW(parent, Wide(entry.name));
    } else {
      HKEY key = nullptr;
      result = RegOpenKeyExW(parent, Wide(entry.name), 0, KEY_ALL_ACCESS, &key);
      if (result == ERROR_FILE_NOT_FOUND) continue;
      if (result != ERROR_SUCCESS) return FromWin32(result);
      // keep_shared is not passed down: it sorts only the entries directly under the root. Below
      // CLSID, for example, everything the script names is handled.
      HRESULT hr = Unregister(key, entry.entries);
      // Asked after the script's own children are gone, so subkeys found now were kept or come
      // from elsewhere, and the key stays for them. Leftover values do not keep it.
      bool keep = entry.no_remove || HasSubkeys(key);
      RegCloseKey(key);
      if (FAILED(hr)) return hr;
      if (!keep) result = RegDeleteKeyW(parent, Wide(entry.name));
    }
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return FromWin32(result);
  }
  return S_OK;
}

}  // namespace

// Adding a name again overwrites its value, so each name is in the list once.
HRESULT Registrar::AddReplacement(std::u16string_view name, std::u16string_view value) {
  if (name.empty()) return E_INVALIDARG;
  try {
    for (auto& [key, old_value] : replacements_) {
      if (key == name) {
        old_value = value;
        return S_OK;
      }
    }
    replacements_.emplace_back(name, value);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Registrar::Run(std::u16string_view script, bool do_register) const {
  try {
    std::optional<std::vector<RootBlock>> blocks = Parser(script, replacements_).Parse();
    if (!blocks) return kSyntaxError;
    for (const RootBlock& block : *blocks) {
      // Matters only for removal, and only for blocks under the classes' root; other roots are
      // removed in full.
      const bool keep_shared = keep_shared_keys_ && block.root == HKEY_CLASSES_ROOT;
      HRESULT hr = do_register ? Register(block.root, block.entries)
                               : Unregister(block.root, block.entries, keep_shared);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Registrar::RunAscii(std::string_view script, bool do_register) const {
  try {
    std::u16string wide;
    wide.reserve(script.size());
    for (char c : script) {
      auto byte = static_cast<unsigned char>(c);
      // Only 7-bit characters have the same number in UTF-16, so other bytes are refused rather
      // than guessed at; a NUL is refused too.
      if (byte == 0 || byte >= 0x80) return kSyntaxError;
      wide += static_cast<char16_t>(byte);
    }
    return Run(wide, do_register);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace tslv
