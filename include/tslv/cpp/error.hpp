// tslv::Error: what went wrong, as an HRESULT with its name and meaning,
// and where: the byte offset in the data and the path of the record.
#ifndef TSLV_CPP_ERROR_HPP_
#define TSLV_CPP_ERROR_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include <tslv/hresult_text.h>
#include <tslv/wire/place.h>

// Keeps a function that builds an error out of the hot loop that calls it.
#if defined(__GNUC__) || defined(__clang__)
#define TSLV_CPP_COLD [[gnu::noinline, gnu::cold]]
#else
#define TSLV_CPP_COLD
#endif

namespace tslv {

/// The kinds of failure the layer reports; each has an HRESULT of its own
/// (code_of), except `failure`, which carries the code a call returned.
enum class Fault : std::uint8_t {
  failure,             ///< a call of the component or of a stream failed
  truncated_header,    ///< the data ends inside a record header
  truncated_value,     ///< the data ends inside a value
  length_past_data,    ///< a record's length reaches past the end of the data
  length_past_record,  ///< a nested record's header or length reaches past its enclosing record
  read_past_record,    ///< a read would run past the end of the current record
  ill_formed_string,   ///< text that is not well-formed UTF-8, or cannot become it
  misuse,              ///< a call at the wrong time, such as a value outside any record
  invalid_value,       ///< a value its wire form cannot carry, such as text with a NUL inside
};

// The system codes that stand for the layer's own faults.
/// The data ended first (ERROR_HANDLE_EOF): a header or value cut short.
inline constexpr std::int32_t kEndOfDataCode =
    static_cast<std::int32_t>(0x80070026u);  // ERROR_HANDLE_EOF
/// A length that lies (ERROR_INVALID_DATA).
inline constexpr std::int32_t kInvalidDataCode =
    static_cast<std::int32_t>(0x8007000Du);  // ERROR_INVALID_DATA
/// A read past its record (E_BOUNDS).
inline constexpr std::int32_t kOutOfBoundsCode =
    static_cast<std::int32_t>(0x8000000Bu);  // E_BOUNDS
/// Text that is not well-formed (ERROR_NO_UNICODE_TRANSLATION).
inline constexpr std::int32_t kNoUnicodeCode =
    static_cast<std::int32_t>(0x80070459u);  // ERROR_NO_UNICODE_TRANSLATION
/// A call at the wrong time (E_ILLEGAL_METHOD_CALL).
inline constexpr std::int32_t kIllegalCallCode =
    static_cast<std::int32_t>(0x8000000Eu);  // E_ILLEGAL_METHOD_CALL
/// A value the wire cannot carry (E_INVALIDARG).
inline constexpr std::int32_t kInvalidArgumentCode =
    static_cast<std::int32_t>(0x80070057u);  // E_INVALIDARG
/// Memory that could not be had (E_OUTOFMEMORY).
inline constexpr std::int32_t kOutOfMemoryCode =
    static_cast<std::int32_t>(0x8007000Eu);  // E_OUTOFMEMORY
/// Any other failure (E_FAIL).
inline constexpr std::int32_t kFailCode = static_cast<std::int32_t>(0x80004005u);  // E_FAIL

/// The fault's name as it is spelled in code: "truncated_header".
constexpr const char* name_of(Fault fault) noexcept {
  switch (fault) {
    case Fault::failure:
      return "failure";
    case Fault::truncated_header:
      return "truncated_header";
    case Fault::truncated_value:
      return "truncated_value";
    case Fault::length_past_data:
      return "length_past_data";
    case Fault::length_past_record:
      return "length_past_record";
    case Fault::read_past_record:
      return "read_past_record";
    case Fault::ill_formed_string:
      return "ill_formed_string";
    case Fault::misuse:
      return "misuse";
    case Fault::invalid_value:
      return "invalid_value";
  }
  return "unknown";
}

/// The HRESULT that stands for the fault; E_FAIL for `failure`, whose
/// error carries the code of the call that failed.
constexpr std::int32_t code_of(Fault fault) noexcept {
  switch (fault) {
    case Fault::truncated_header:
    case Fault::truncated_value:
      return kEndOfDataCode;
    case Fault::length_past_data:
    case Fault::length_past_record:
      return kInvalidDataCode;
    case Fault::read_past_record:
      return kOutOfBoundsCode;
    case Fault::ill_formed_string:
      return kNoUnicodeCode;
    case Fault::misuse:
      return kIllegalCallCode;
    case Fault::invalid_value:
      return kInvalidArgumentCode;
    case Fault::failure:
      break;
  }
  return kFailCode;
}

/// What went wrong, as a fault and its HRESULT, and where: the byte offset
/// in the data and the path of the record. what() says all of it.
class Error : public std::runtime_error {
 public:
  /// The offset of an error that has none.
  static constexpr std::uint64_t npos = ~std::uint64_t{0};

  /// `path` names the record as Record::path() does; `offset` is a byte
  /// offset in the data, npos where there is none (the writer's refusals).
  Error(Fault fault, std::int32_t code, std::string_view what_happened, std::uint64_t offset = npos,
        std::string path = {})
      : std::runtime_error(Compose(code, what_happened, offset, path)),
        fault_(fault),
        code_(code),
        offset_(offset),
        path_(std::move(path)) {}
  /// The same with the fault's own code.
  Error(Fault fault, std::string_view what_happened, std::uint64_t offset = npos,
        std::string path = {})
      : Error(fault, code_of(fault), what_happened, offset, std::move(path)) {}

  /// The kind of failure.
  Fault fault() const noexcept { return fault_; }
  /// The HRESULT that stands for it.
  std::int32_t code() const noexcept { return code_; }
  /// The code's symbolic name; empty for a code of no table.
  const char* name() const noexcept {
    const HresultText* text = FindHresultText(code_);
    return text ? text->name : "";
  }
  /// What the code means; empty for a code of no table.
  const char* meaning() const noexcept {
    const HresultText* text = FindHresultText(code_);
    return text ? text->meaning : "";
  }
  /// The byte offset in the data, or npos.
  std::uint64_t offset() const noexcept { return offset_; }
  /// The path of the record, as Record::path() gives it; empty where none.
  const std::string& path() const noexcept { return path_; }

 private:
  static std::string Compose(std::int32_t code, std::string_view what_happened,
                             std::uint64_t offset, const std::string& path) {
    std::string text(what_happened);
    if (offset != npos) text += " at offset " + wire::OffsetText(offset);
    if (!path.empty()) text += " in " + path;
    text += " (" + DescribeHresult(code) + ")";
    return text;
  }

  Fault fault_;
  std::int32_t code_;
  std::uint64_t offset_;
  std::string path_;
};

}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_ERROR_HPP_
