// Names and meanings of the result codes that the component, its platform
// layer and the system services under it return, for messages a person
// reads. Header-only; needs C++11 and the standard library alone, so that
// the C++ layer can include it without the platform's headers. A code is
// the 32 bits of an HRESULT: the system's HRESULT (a long on Windows)
// converts to std::int32_t as it is passed.
#ifndef TSLV_HRESULT_TEXT_H_
#define TSLV_HRESULT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tslv {

/// A result code's name, as the system's headers spell it, and its meaning.
struct HresultText {
  std::int32_t code;    ///< the code, as an HRESULT holds it
  // Points to a string literal, so nobody frees it. Codes named in the HRESULT_FROM_WIN32 form
  // carry the system error number in their low 16 bits: 0x80070070 is error 0x70, or 112, the full
  // disk.
  const char* name;     ///< "E_OUTOFMEMORY", "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", ...
  // Starts in lower case and has no full stop, because DescribeHresult puts it after a colon.
  // Phrases needn't be unique: "the path was not found" serves both 0x80030003 and 0x80070003, so
  // a message needs the name or code to tell them apart.
  const char* meaning;  ///< a short phrase: "not enough memory"
};

namespace hresult_text_detail {

inline std::int32_t Code(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

// The table, in the order of the codes' values.
inline const HresultText* Table(std::size_t* count) {
  // A static local gives one array that lasts until the program ends, so pointers to its entries
  // can be handed out. The rows ascend by their unsigned bits. As signed numbers the failures
  // would come before S_OK, so a search that relied on the order would have to compare the codes
  // as std::uint32_t.
  static const HresultText kTable[] = {
      {Code(0x00000000u), "S_OK", "success"},
      {Code(0x00000001u), "S_FALSE",
       "success with less than was asked (a stream delivered fewer bytes than asked)"},
      {Code(0x8000000Bu), "E_BOUNDS", "a read or value outside the range it must keep to"},
      {Code(0x8000000Eu), "E_ILLEGAL_METHOD_CALL", "a call at a time it cannot be made"},
      {Code(0x80004001u), "E_NOTIMPL", "not implemented"},
      {Code(0x80004002u), "E_NOINTERFACE", "the object does not offer the interface asked for"},
      {Code(0x80004003u), "E_POINTER", "a required pointer is null"},
      {Code(0x80004004u), "E_ABORT", "the operation was aborted"},
      {Code(0x80004005u), "E_FAIL", "unspecified failure"},
      {Code(0x8000FFFFu), "E_UNEXPECTED",
       "unexpected call: a null out pointer, or no stream to read from or write to"},
      {Code(0x80020008u), "DISP_E_BADVARTYPE", "the variant type is not supported"},
      {Code(0x80020009u), "DISP_E_EXCEPTION",
       "an exception occurred (the registrar could not read its script)"},
      {Code(0x80028018u), "TYPE_E_INVDATAREAD", "the type library could not be read"},
      {Code(0x80028019u), "TYPE_E_UNSUPFORMAT", "the type library has an unsupported format"},
      {Code(0x8002801Cu), "TYPE_E_REGISTRYACCESS",
       "the type library's registry entries could not be read or written"},
      {Code(0x8002801Du), "TYPE_E_LIBNOTREGISTERED", "the type library is not registered"},
      {Code(0x80029C4Au), "TYPE_E_CANTLOADLIBRARY", "the type library could not be loaded"},
      {Code(0x80030001u), "STG_E_INVALIDFUNCTION",
       "the stream cannot do that (a seek before the start, or an unknown origin)"},
      {Code(0x80030002u), "STG_E_FILENOTFOUND", "the file was not found"},
      {Code(0x80030003u), "STG_E_PATHNOTFOUND", "the path was not found"},
      {Code(0x80030005u), "STG_E_ACCESSDENIED",
       "access denied (a write to a stream opened for reading)"},
      {Code(0x80030006u), "STG_E_INVALIDHANDLE", "the handle is not valid"},
      {Code(0x80030008u), "STG_E_INSUFFICIENTMEMORY", "not enough memory for the stream"},
      {Code(0x80030009u), "STG_E_INVALIDPOINTER", "a pointer given to the stream is not valid"},
      {Code(0x80030019u), "STG_E_SEEKERROR", "the seek target lies before the start"},
      {Code(0x8003001Du), "STG_E_WRITEFAULT", "the stream could not be written"},
      {Code(0x8003001Eu), "STG_E_READFAULT", "the stream could not be read"},
      {Code(0x80030021u), "STG_E_LOCKVIOLATION", "a region of the stream is locked"},
      {Code(0x80030050u), "STG_E_FILEALREADYEXISTS", "the file already exists"},
      {Code(0x80030057u), "STG_E_INVALIDPARAMETER", "a parameter given to the stream is not valid"},
      {Code(0x80030070u), "STG_E_MEDIUMFULL",
       "the stream cannot grow (its memory or its disk is full)"},
      {Code(0x800300FFu), "STG_E_INVALIDFLAG", "a flag given to the stream is not valid"},
      {Code(0x80030102u), "STG_E_REVERTED", "the stream was reverted"},
      {Code(0x80040110u), "CLASS_E_NOAGGREGATION",
       "the class cannot be aggregated as asked (an outer object must ask for IUnknown)"},
      {Code(0x80040111u), "CLASS_E_CLASSNOTAVAILABLE", "the module does not serve that class"},
      {Code(0x80040150u), "REGDB_E_READREGDB", "the registry could not be read"},
      {Code(0x80040151u), "REGDB_E_WRITEREGDB", "the registry could not be written"},
      {Code(0x80040152u), "REGDB_E_KEYMISSING", "a registry key is missing"},
      {Code(0x80040153u), "REGDB_E_INVALIDVALUE", "a registry value is not valid"},
      {Code(0x80040154u), "REGDB_E_CLASSNOTREG", "the class is not registered"},
      {Code(0x80040155u), "REGDB_E_IIDNOTREG", "the interface is not registered"},
      {Code(0x800401F0u), "CO_E_NOTINITIALIZED", "COM was not initialised on this thread"},
      {Code(0x800401F8u), "CO_E_DLLNOTFOUND", "the class's server module could not be loaded"},
      {Code(0x800401F9u), "CO_E_ERRORINDLL", "the server module lacks an export it needs"},
      {Code(0x80040200u), "SELFREG_E_TYPELIB", "the type library could not be registered"},
      {Code(0x80040201u), "SELFREG_E_CLASS", "the class could not be registered"},
      {Code(0x80070002u), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)",
       "the file, registry key or value was not found"},
      {Code(0x80070003u), "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)", "the path was not found"},
      {Code(0x80070004u), "HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES)",
       "too many files are open"},
      {Code(0x80070005u), "E_ACCESSDENIED", "access denied"},
      {Code(0x80070006u), "E_HANDLE", "the handle is not valid"},
      {Code(0x8007000Du), "HRESULT_FROM_WIN32(ERROR_INVALID_DATA)",
       "the data is not valid (a length that reaches past where it must end)"},
      {Code(0x8007000Eu), "E_OUTOFMEMORY", "not enough memory"},
      {Code(0x8007001Du), "HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)",
       "a file (of the registry store) could not be written"},
      {Code(0x8007001Eu), "HRESULT_FROM_WIN32(ERROR_READ_FAULT)",
       "a file (of the registry store) could not be read"},
      {Code(0x80070026u), "HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)", "the data ends too early"},
      {Code(0x80070050u), "HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)", "the file already exists"},
      {Code(0x80070057u), "E_INVALIDARG", "an argument is not valid"},
      {Code(0x80070070u), "HRESULT_FROM_WIN32(ERROR_DISK_FULL)", "the disk is full"},
      {Code(0x8007007Eu), "HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)",
       "the module could not be found"},
      {Code(0x8007007Fu), "HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)",
       "the module lacks the function asked for"},
      {Code(0x800700C1u), "HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)", "the file is not a module"},
      {Code(0x800700CEu), "HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)",
       "the file name is too long"},
      {Code(0x800700EAu), "HRESULT_FROM_WIN32(ERROR_MORE_DATA)",
       "the buffer is too small for the data"},
      {Code(0x80070103u), "HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS)", "there are no more items"},
      {Code(0x800703F1u), "HRESULT_FROM_WIN32(ERROR_BADDB)",
       "a file of the registry store is damaged"},
      {Code(0x800703FAu), "HRESULT_FROM_WIN32(ERROR_KEY_DELETED)",
       "the registry key was deleted while open"},
      {Code(0x80070459u), "HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)",
       "text that is not well-formed Unicode"},
      {Code(0x80070714u), "HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND)",
       "the module has no such resource data"},
      {Code(0x80070715u), "HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND)",
       "the module has no resource of that type"},
      {Code(0x80070716u), "HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND)",
       "the module has no resource of that name"},
  };
  *count = sizeof kTable / sizeof kTable[0];
  // The array decays to a pointer to its first row and loses its length, which is why the length
  // goes out through count. It is computed from the array itself, so a new row needs no other
  // edit.
  return kTable;
}

}  // namespace hresult_text_detail

/// The name and meaning of hr, or null for a code the table does not hold.
inline const HresultText* FindHresultText(std::int32_t hr) noexcept {
  std::size_t count = 0;
  const HresultText* table = hresult_text_detail::Table(&count);
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].code == hr) return &table[i];
  }
  return nullptr;
}

/// The entry of a code by its name, as the table spells it or, for one made
/// by HRESULT_FROM_WIN32, by the system error's name alone
/// ("ERROR_FILE_NOT_FOUND"); letters in either case. Null for a name the
/// table does not hold.
inline const HresultText* FindHresultTextByName(const std::string& name) {
  const auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
      if (x != b[i]) return false;
    }
    return true;
  };
  static const std::string kWrapped = "HRESULT_FROM_WIN32(";
  std::size_t count = 0;
  const HresultText* table = hresult_text_detail::Table(&count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string entry = table[i].name;
    if (same(name, entry)) return &table[i];
    if (entry.compare(0, kWrapped.size(), kWrapped) == 0 &&
        same(name, entry.substr(kWrapped.size(), entry.size() - kWrapped.size() - 1))) {
      return &table[i];
    }
  }
  return nullptr;
}

/// "E_OUTOFMEMORY (0x8007000E): not enough memory"; "0x80001234" for a code
/// the table does not hold.
inline std::string DescribeHresult(std::int32_t hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
  const HresultText* text = FindHresultText(hr);
  if (text == nullptr) return hex;
  return std::string(text->name) + " (" + hex + "): " + text->meaning;
}

}  // namespace tslv

#endif  // TSLV_HRESULT_TEXT_H_
