// Runs registrar scripts: the text that says which registry keys and values
// a module writes when it is registered and removes when it is unregistered.
//
// A script is a list of roots (HKCR, HKCU, HKLM or their long names
// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE), each followed by
// a brace block. Inside a block:
//
//   [NoRemove | ForceRemove] name [= t 'text'] [{ ... }]   a key, with its
//                                         default value and its own block
//   [NoRemove] val name = t 'text'         a named value of the enclosing key
//
// where t is s (a string), d (a DWORD, decimal or 0x hex) or b (binary, hex
// digit pairs). A name is a bare word or a text in single quotes; in quoted
// text '' stands for one '. Braces and "=" stand apart from the words around
// them. Keywords and type letters are matched without regard to case, and
// only as bare words: 'val' in quotes is a name.
//
// %name% is replaced by the value added for name (%% is one %). The value
// becomes literal text of the word or quoted text it stands in: a ' or a
// brace in a value never ends a text or opens a block, and a value is never
// replaced again. A name holding '\' or a NUL is refused, so no value can reach a
// key other than the one the script names.
//
// Registration creates every key and sets every value, in script order; a
// ForceRemove key is first deleted with everything below it. Unregistration
// walks the same keys: a ForceRemove key is deleted whole; a NoRemove key is
// walked into and stays; any other key is deleted once its own entries are
// gone, with the values it holds, unless it still has subkeys (those belong
// to other owners, and the key stays for them). Named values are deleted,
// unless marked NoRemove. Keys and values that are missing are skipped.
// With KeepSharedKeys, unregistration leaves alone what an HKCR block holds
// outside the keys that each view of the registry has apart (CLSID,
// DirectShow, Interface, Media Type, MediaFoundation): the other view shares
// it.
//
// The whole script is read before anything is written, so a script that does
// not follow this grammar writes nothing and fails with kSyntaxError. A
// registry failure stops the run and is returned as an HRESULT; what was
// written before it stays.
#ifndef TSLV_SERVER_REGISTRAR_H_
#define TSLV_SERVER_REGISTRAR_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tslv/tslv.h>

namespace tslv {

class Registrar {
 public:
  // DISP_E_EXCEPTION, the platform registrar's answer to a script it cannot read.
  static constexpr HRESULT kSyntaxError = static_cast<HRESULT>(0x80020009u);

  // Sets the value of %name%, replacing an earlier one of the same name.
  // E_INVALIDARG for an empty name, E_OUTOFMEMORY without memory.
  HRESULT AddReplacement(std::u16string_view name, std::u16string_view value);

  // Whether unregistration keeps the keys both views share, for a class the
  // other view still registers: a ProgID there still names it.
  void KeepSharedKeys(bool keep) { keep_shared_keys_ = keep; }

  // Registers (do_register true) or unregisters what the script names.
  HRESULT Run(std::u16string_view script, bool do_register) const;
  // The same for a script of 8-bit ASCII text, the form a module carries it
  // in; a byte outside ASCII is a syntax error.
  HRESULT RunAscii(std::string_view script, bool do_register) const;

 private:
  std::vector<std::pair<std::u16string, std::u16string>> replacements_;
  bool keep_shared_keys_ = false;
};

}  // namespace tslv

#endif  // TSLV_SERVER_REGISTRAR_H_
