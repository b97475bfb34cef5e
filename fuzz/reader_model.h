// The reader as the format and the component's decisions describe it, over
// a model of the main stream (fuzz/stream_model.h), and the checks that make
// each reading call on the component and hold what it gives against the
// model: the result, the end flag and the values, down to the bytes a
// failing Read leaves. The fuzz targets that read share it.
//
// Every Read the model makes is one the component must make too, with the
// same size and in the same order: on a host's stream the faults it was told
// to have strike the same call in both.
#ifndef TSLV_FUZZ_READER_MODEL_H_
#define TSLV_FUZZ_READER_MODEL_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <tslv/tslv.h>

#include "fuzz/calendar_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/stream_model.h"
#include "fuzz/utf_model.h"
#include "fuzz/wire_model.h"

namespace tslv::fuzz {

// What one Read gave, as the component takes it.
struct Delivery {
  HRESULT hr = S_OK;
  Bytes bytes;       // what the stream put into the buffer, delivered or not
  bool end = false;  // fewer bytes delivered than asked for
};

struct CompactRead {
  HRESULT hr = S_OK;
  bool end = false;
  std::uint32_t value = 0;
};

struct StringRead {
  HRESULT hr = S_OK;
  bool none = true;  // no text at all, which is not the empty text
  std::u16string text;
};

// A length-prefixed string up to this is read in one call. A longer one is
// read on in more calls while the calls deliver all they are asked for; in
// what pieces, only a host's stream could tell, and the calls target keeps
// its host's stream too short for that.
constexpr std::uint32_t kWholeStringRead = 64 * 1024;

class ReaderModel {
 public:
  StreamBytes* stream = nullptr;  // the main stream, or none
  // Wider than the wire's 32 bits, so that a length of 2^31 and more steps
  // forward; reported in its low 32 bits.
  std::int64_t unread = 0;
  bool prefixed = false;  // the string-length flag of the last header read

  void Restart() {
    stream->set_position(0);
    unread = 0;
  }

  // One Read of n bytes. A failure, and a stream that reports more than it
  // was asked for (broken), count nothing; else what arrived is counted,
  // unless the bytes are only looked ahead at.
  Delivery Read(std::size_t n, bool counted = true) {
    Delivery d;
    d.bytes.resize(n);
    ULONG reported = 0;
    std::size_t filled = 0;
    d.hr = stream->Read(d.bytes.data(), static_cast<ULONG>(n), &reported, &filled);
    if (SUCCEEDED(d.hr) && reported > n) d.hr = E_FAIL;
    d.bytes.resize(filled);
    if (SUCCEEDED(d.hr)) {
      d.end = filled < n;
      if (counted) unread -= static_cast<std::int64_t>(filled);
    }
    return d;
  }

  // A compact value of 8/16 (`wide` false) or 16/32 bits; 0 unless whole.
  CompactRead Compact(bool wide) {
    const int half = wide ? 2 : 1;
    CompactRead result;
    const std::uint32_t long_form = wide ? 0x8000 : 0x80;
    std::uint32_t value = 0;
    for (int part = 0; part < 2; ++part) {
      const Delivery d = Read(static_cast<std::size_t>(half));
      if (FAILED(d.hr) || d.end) {
        result.hr = FAILED(d.hr) ? d.hr : S_OK;
        result.end = d.end;
        return result;
      }
      const auto bits = static_cast<std::uint32_t>(GetNumber(d.bytes, half));
      if (part == 0 && !(bits & long_form)) {
        result.value = bits;
        return result;
      }
      value = part == 0 ? bits & (long_form - 1) : value << (8 * half) | bits;
    }
    result.value = value;
    return result;
  }

  // readHeader at the position, filling `hdr` as far as it gets.
  HRESULT ReadHeader(TSLVHeaderDataTag* hdr, bool* end) {
    const Delivery word_read = Read(2);
    if (FAILED(word_read.hr)) return word_read.hr;
    if (word_read.end) {
      *hdr = TSLVHeaderDataTag{};
      *end = true;
      return S_OK;
    }
    const auto word = static_cast<USHORT>(GetNumber(word_read.bytes, 2));
    hdr->headerLength = 2;
    prefixed = (word & 0x1000) != 0;
    hdr->recordType = word & 0x0FFF;
    if ((word & 0x0FFF) == 0x0400) {  // the type in a word of its own
      // Read as the schema field is: a failing Read leaves its bytes in the type.
      const Delivery type = Read(2);
      if (FAILED(type.hr)) {
        hdr->recordType = 0;
        std::memcpy(&hdr->recordType, type.bytes.data(), type.bytes.size());
        return type.hr;
      }
      if (type.end) {
        *end = true;
        return S_OK;
      }
      hdr->recordType = static_cast<USHORT>(GetNumber(type.bytes, 2));
      hdr->headerLength += 2;
    }
    if (word & 0x2000) {
      // Read straight into the field, as loadUShort reads: a failing Read
      // leaves its bytes there as they came.
      const Delivery schema = Read(2);
      if (FAILED(schema.hr)) {
        hdr->schema = 0;
        std::memcpy(&hdr->schema, schema.bytes.data(), schema.bytes.size());
        return schema.hr;
      }
      hdr->schema = static_cast<USHORT>(GetNumber(schema.bytes, 2));
      if (schema.end) {
        *end = true;
        return S_OK;
      }
      hdr->headerLength += 2;
    } else {
      hdr->schema = kModelDefaultSchema;
    }
    hdr->byteValueLength = 0;
    static constexpr int kWidths[] = {0, 1, 2, 4};
    const int width = kWidths[word >> 14];
    if (width == 0) return S_OK;
    const Delivery length = Read(static_cast<std::size_t>(width));
    // The four-byte length is read as loadULong reads, which fails with E_FAIL.
    if (FAILED(length.hr)) return width == 4 ? E_FAIL : length.hr;
    if (length.end) {
      *end = true;
      return S_OK;
    }
    hdr->byteValueLength = static_cast<ULONG>(GetNumber(length.bytes, width));
    hdr->headerLength += static_cast<ULONG>(width);
    return S_OK;
  }

  // loadHeader's step over the rest of the record: never past the end of
  // the data, which it lands at; back to the record's end after loads read
  // past it.
  HRESULT StepOverRecord() {
    if (unread > 0) {
      stream->set_position(
          std::min(stream->position() + static_cast<std::uint64_t>(unread), stream->size()));
      return S_OK;
    }
    return stream->Seek(unread, false);
  }

  // The next string, in the form the string-length flag says.
  StringRead String() {
    StringRead s;
    if (prefixed) {
      const Delivery count_bytes = Read(4);
      if (FAILED(count_bytes.hr) || count_bytes.end) {
        s.hr = FAILED(count_bytes.hr) ? count_bytes.hr : E_FAIL;
        return s;
      }
      const auto count = static_cast<std::uint32_t>(GetNumber(count_bytes.bytes, 4));
      if (count == 0) return s;
      s.none = false;
      if (count == 1) {
        stream->Seek(1, false);  // stepped over unread, and counted
        unread -= 1;
        return s;
      }
      // Bytes that never arrive count as 00: the text ends where they would be.
      Delivery text = Read(std::min(count, kWholeStringRead));
      if (SUCCEEDED(text.hr) && !text.end && count > kWholeStringRead) {
        const std::uint64_t left =
            stream->position() < stream->size() ? stream->size() - stream->position() : 0;
        const Delivery rest =
            Read(static_cast<std::size_t>(std::min<std::uint64_t>(count - kWholeStringRead, left)));
        text.hr = rest.hr;
        text.bytes.insert(text.bytes.end(), rest.bytes.begin(), rest.bytes.end());
      }
      // What the Read said is not the result: the sink's Write gives that.
      if (FAILED(text.hr)) s.hr = text.hr;
      if (SUCCEEDED(s.hr)) s.text = ModelText(text.bytes);
      return s;
    }
    const Delivery first = Read(1);
    if (FAILED(first.hr) || first.end) {
      s.hr = FAILED(first.hr) ? first.hr : E_FAIL;
      return s;
    }
    if (first.bytes[0] == 0) return s;
    // Up to the 00 byte one byte at a time, then the whole string again from
    // its first byte. Data that ends first sends the stream back there and
    // gives the first byte back to the record.
    std::size_t scanned = 0;  // after the first byte, the 00 byte included
    for (BYTE byte = first.bytes[0]; byte != 0; ++scanned) {
      const Delivery next = Read(1, false);
      if (FAILED(next.hr)) {
        s.hr = next.hr;
        return s;
      }
      if (next.end) return Unread(scanned + 1);
      byte = next.bytes[0];
    }
    const std::size_t whole = scanned + 1;
    stream->Seek(-static_cast<std::int64_t>(whole), false);
    const Delivery again = Read(whole, false);
    if (FAILED(again.hr)) {
      s.hr = again.hr;
      return s;
    }
    if (again.end) return Unread(again.bytes.size());
    unread -= static_cast<std::int64_t>(whole - 1);
    s.none = false;
    s.text = ModelText(again.bytes);
    return s;
  }

 private:
  StringRead Unread(std::size_t back) {
    stream->Seek(-static_cast<std::int64_t>(back), false);
    unread += 1;
    StringRead s;
    s.hr = E_FAIL;
    return s;
  }
};

inline std::u16string TextOf(BSTR text) {
  return text == nullptr ? std::u16string() : std::u16string(text, text + SysStringLen(text));
}

inline const char* Flag(VARIANT_BOOL end) {
  return end == VARIANT_FALSE ? "clear" : end == VARIANT_TRUE ? "set" : "untouched";
}

inline VARIANT_BOOL FlagOf(bool end) { return end ? VARIANT_TRUE : VARIANT_FALSE; }

// The reading calls, each made on the component and held against the model.
// Without a main stream every load answers E_UNEXPECTED and changes nothing.
class ReadChecks {
 public:
  ReadChecks(ISTSLV3* tslv, ReaderModel& model) : tslv_(tslv), model_(model) {}

  void CheckUnread(const char* after) {
    ULONG unread = 0;
    const HRESULT hr = tslv_->UnreadBytesForCurRec(&unread);
    FUZZ_CHECK(hr == S_OK && unread == static_cast<ULONG>(model_.unread),
               "after " << after << " the unread count is " << unread << ", the model's "
                        << static_cast<ULONG>(model_.unread));
  }

  void LoadHeader() {
    TSLVHeaderDataTag hdr{0xAAAA, 0xBBBB, 0xCCCCCCCC, 0xDDDDDDDD};
    TSLVHeaderDataTag expected = hdr;
    VARIANT_BOOL end = 7;
    const HRESULT hr = tslv_->loadHeader(&hdr, &end);
    HRESULT model_hr = E_UNEXPECTED;
    bool model_end = false;
    if (model_.stream != nullptr) {
      expected = TSLVHeaderDataTag{};
      model_hr = model_.StepOverRecord();
      if (SUCCEEDED(model_hr)) model_hr = model_.ReadHeader(&expected, &model_end);
      if (SUCCEEDED(model_hr)) model_.unread = expected.byteValueLength;
    }
    CheckHeader("loadHeader", hr, end, hdr, model_hr, model_end, expected);
  }

  void ReadHeader() {
    // The fields a cut header leaves alone keep what the caller put there.
    TSLVHeaderDataTag hdr{0xAAAA, 0xBBBB, 0xCCCCCCCC, 0xDDDDDDDD};
    TSLVHeaderDataTag expected = hdr;
    VARIANT_BOOL end = 7;
    const HRESULT hr = tslv_->readHeader(&hdr, &end);
    HRESULT model_hr = E_UNEXPECTED;
    bool model_end = false;
    if (model_.stream != nullptr) model_hr = model_.ReadHeader(&expected, &model_end);
    CheckHeader("readHeader", hr, end, hdr, model_hr, model_end, expected);
  }

  // How a fixed-width load reports: its own way, a failing Read as E_FAIL
  // (loadULong), or passing on the Read's success code (loadDouble).
  enum class Rule { kPlain, kFailureIsFail, kPassesSuccess };

  template <typename T, typename Interface>
  void Fixed(const char* name, HRESULT (STDMETHODCALLTYPE Interface::*load)(T*, VARIANT_BOOL*),
             Rule rule = Rule::kPlain) {
    T value;
    std::memset(&value, 0x5A, sizeof value);
    T expected = value;
    VARIANT_BOOL end = 7;
    const HRESULT hr = (tslv_->*load)(&value, &end);
    HRESULT model_hr = E_UNEXPECTED;
    VARIANT_BOOL model_end = 7;
    if (model_.stream != nullptr) model_hr = ModelFixed(&expected, rule, &model_end);
    FUZZ_CHECK(
        hr == model_hr && end == model_end && std::memcmp(&value, &expected, sizeof value) == 0,
        name << " gave " << Hex(hr) << ", end " << Flag(end) << ", " << Bits(value)
             << "; the model " << Hex(model_hr) << ", end " << Flag(model_end) << ", "
             << Bits(expected));
  }

  void Float() {
    FLOAT value = 1.5f;
    VARIANT_BOOL end = 7;
    const HRESULT hr = tslv_->loadFloat(&value, &end);
    FUZZ_CHECK(hr == E_NOTIMPL && value == 1.5f && end == 7, "loadFloat gave " << Hex(hr));
  }

  // load8_16 and loadEnum (`wide` false), load16_32 and loadTwip.
  void Compact(bool wide, bool typed) {
    ULONG value = 0xFFFFFFFF;
    USHORT narrow = 0xFFFF;
    INT e = -1;
    LONG twip = -1;
    VARIANT_BOOL end = 7;
    HRESULT hr;
    if (wide) {
      hr = typed ? tslv_->loadTwip(&twip, &end) : tslv_->load16_32(&value, &end);
      if (typed) value = static_cast<ULONG>(twip);
    } else {
      hr = typed ? tslv_->loadEnum(&e, &end) : tslv_->load8_16(&narrow, &end);
      value = typed ? static_cast<ULONG>(e) : narrow;
    }
    ULONG expected = wide || typed ? 0xFFFFFFFF : 0xFFFF;
    HRESULT model_hr = E_UNEXPECTED;
    VARIANT_BOOL model_end = 7;
    if (model_.stream != nullptr) {
      const CompactRead c = model_.Compact(wide);
      model_hr = c.hr;
      model_end = FlagOf(c.end);
      expected = c.value;  // 0 unless whole
    }
    FUZZ_CHECK(hr == model_hr && end == model_end && value == expected,
               "compact load (" << (wide ? "16/32" : "8/16") << (typed ? ", typed" : "")
                                << ") gave " << Hex(hr) << ", end " << Flag(end) << ", " << value
                                << "; the model " << Hex(model_hr) << ", end " << Flag(model_end)
                                << ", " << expected);
  }

  enum class Twips { kPoint, kSize, kRect };

  void TwipValues(Twips kind) {
    LONG got[4] = {-1, -1, -1, -1};  // in the order on the wire
    VARIANT_BOOL end = 7;
    HRESULT hr;
    int count = 2;
    if (kind == Twips::kRect) {
      // The edges come as top, bottom, left, right and travel left, top, right, bottom.
      hr = tslv_->loadTwipRect(&got[1], &got[3], &got[0], &got[2], &end);
      count = 4;
    } else {
      hr = kind == Twips::kPoint ? tslv_->loadTwipPoint(&got[0], &got[1], &end)
                                 : tslv_->loadTwipSize(&got[0], &got[1], &end);
      got[2] = got[3] = 0;
    }
    LONG expected[4] = {-1, -1, -1, -1};
    HRESULT model_hr = E_UNEXPECTED;
    VARIANT_BOOL model_end = 7;
    if (model_.stream != nullptr) {
      // Once the data ends the flag stays set; the first result that is not
      // S_OK ends the load, the values after it 0.
      std::fill(expected, expected + 4, 0);
      model_hr = S_OK;
      bool cut = false;
      for (int i = 0; i < count && model_hr == S_OK; ++i) {
        const CompactRead c = model_.Compact(true);
        cut |= c.end;
        model_hr = c.hr;
        expected[i] = static_cast<LONG>(c.value);
      }
      model_end = FlagOf(cut);
    } else if (kind != Twips::kRect) {
      expected[2] = expected[3] = 0;
    }
    FUZZ_CHECK(hr == model_hr && end == model_end && std::equal(got, got + 4, expected),
               "twip load " << static_cast<int>(kind) << " gave " << Hex(hr) << ", end "
                            << Flag(end) << ", " << got[0] << " " << got[1] << " " << got[2] << " "
                            << got[3] << "; the model " << Hex(model_hr) << ", end "
                            << Flag(model_end) << ", " << expected[0] << " " << expected[1] << " "
                            << expected[2] << " " << expected[3]);
  }

  enum class DatePart { kDate, kTime, kDateTime };

  void DateLoad(DatePart part) {
    DATE date = -1;
    VARIANT_BOOL end = 7;
    const HRESULT hr = part == DatePart::kDate   ? tslv_->loadDate(&date, &end)
                       : part == DatePart::kTime ? tslv_->loadTime(&date, &end)
                                                 : tslv_->loadDateTime(&date, &end);
    CheckDate(part, hr, end, date, -1);
  }

  void Bstr() {
    BSTR text = reinterpret_cast<BSTR>(this);  // replaced on every path
    VARIANT_BOOL end = 7;
    const HRESULT hr = tslv_->loadBSTR(&text, &end);
    StringRead expected;
    expected.hr = E_UNEXPECTED;
    if (model_.stream != nullptr) expected = model_.String();
    CheckString("loadBSTR", hr, end, text == nullptr, TextOf(text), expected);
    SysFreeString(text);
  }

  // Into a host's text sink, which takes the text and its NUL unit in one
  // Write, or fails as it was told to.
  void String(HostStream& sink) {
    StreamBytes model_sink = sink.stream();
    VARIANT_BOOL end = 7;
    const HRESULT hr = tslv_->loadString(&sink, &end);
    HRESULT model_hr = E_UNEXPECTED;
    VARIANT_BOOL model_end = 7;
    if (model_.stream != nullptr) {
      const StringRead s = model_.String();
      model_end = VARIANT_FALSE;
      model_hr = s.hr;
      if (SUCCEEDED(s.hr) && !s.none) {
        const std::u16string units = s.text + u'\0';
        const auto bytes = static_cast<ULONG>(units.size() * sizeof(char16_t));
        ULONG taken = 0;
        model_hr = model_sink.Write(units.data(), bytes, &taken);
        if (SUCCEEDED(model_hr) && taken != bytes)
          model_hr = taken > bytes ? E_FAIL : E_OUTOFMEMORY;
      }
    }
    FUZZ_CHECK(hr == model_hr && end == model_end,
               "loadString gave " << Hex(hr) << ", end " << Flag(end) << "; the model "
                                  << Hex(model_hr) << ", end " << Flag(model_end));
    FUZZ_CHECK(
        sink.stream().bytes() == model_sink.bytes() &&
            sink.stream().plan().countdown == model_sink.plan().countdown && sink.refs() == 0,
        "the text sink holds " << sink.stream().size() << " bytes, the model's "
                               << model_sink.size() << "; " << sink.refs() << " references kept");
  }

  void Variant(VARTYPE vt);

  void Block(ULONG size) {
    BYTE block[300];
    std::memset(block, 0x5A, sizeof block);
    BYTE expected[300];
    std::memcpy(expected, block, sizeof block);
    VARIANT_BOOL end = 7;
    const HRESULT hr = tslv_->loadBlock(block, size, &end);
    HRESULT model_hr = E_UNEXPECTED;
    VARIANT_BOOL model_end = 7;
    if (model_.stream != nullptr && size == 0) {
      model_hr = S_OK;
    } else if (model_.stream != nullptr) {
      // Whatever the success code, what arrived is counted.
      const Delivery d = model_.Read(size);
      std::copy(d.bytes.begin(), d.bytes.end(), expected);
      model_hr = d.hr;
      model_end = FlagOf(d.end);
    }
    FUZZ_CHECK(
        hr == model_hr && end == model_end && std::memcmp(block, expected, sizeof block) == 0,
        "loadBlock of " << size << " gave " << Hex(hr) << ", end " << Flag(end) << "; the model "
                        << Hex(model_hr) << ", end " << Flag(model_end));
  }

  void Seek(LONG move) {
    const HRESULT hr = tslv_->seek(move);
    HRESULT model_hr = E_FAIL;
    if (model_.stream != nullptr && SUCCEEDED(model_.stream->Seek(move, false))) {
      model_.unread = 0;
      model_hr = S_OK;
    }
    FUZZ_CHECK(hr == model_hr, "seek(" << move << ") gave " << Hex(hr));
  }

  void Reset() {
    const HRESULT hr = tslv_->reset();
    HRESULT model_hr = E_FAIL;
    if (model_.stream != nullptr) {
      model_.Restart();
      model_hr = S_OK;
    }
    FUZZ_CHECK(hr == model_hr, "reset gave " << Hex(hr));
  }

  void Size() {
    ULONG size = 0xEEEEEEEE;
    const HRESULT hr = tslv_->Size(&size);
    const bool none = model_.stream == nullptr;
    const auto expected = none ? 0xEEEEEEEE : static_cast<ULONG>(model_.stream->size());
    FUZZ_CHECK(hr == (none ? E_UNEXPECTED : S_OK) && size == expected,
               "Size gave " << Hex(hr) << " and " << size << ", the model " << expected);
  }

 private:
  template <typename T>
  static std::string Bits(const T& value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return Hex(static_cast<unsigned long long>(bits));
  }

  // A fixed-width load into `*value`, zeroed first: a failing Read leaves its
  // bytes there as they came, not reordered; else the bytes that arrived are
  // the most significant, the missing ones 0.
  template <typename T>
  HRESULT ModelFixed(T* value, Rule rule, VARIANT_BOOL* end) {
    std::memset(value, 0, sizeof *value);
    const Delivery d = model_.Read(sizeof(T));
    *end = VARIANT_FALSE;
    if (FAILED(d.hr)) {
      std::memcpy(value, d.bytes.data(), d.bytes.size());
      return rule == Rule::kFailureIsFail ? E_FAIL : d.hr;
    }
    *end = FlagOf(d.end);
    const std::uint64_t number = GetNumber(d.bytes, sizeof(T));
    if constexpr (sizeof(T) == 8) {
      std::memcpy(value, &number, sizeof number);
    } else {
      *value = static_cast<T>(number);
    }
    return rule == Rule::kPassesSuccess ? d.hr : S_OK;
  }

  void CheckHeader(const char* name, HRESULT hr, VARIANT_BOOL end, const TSLVHeaderDataTag& hdr,
                   HRESULT model_hr, bool model_end, const TSLVHeaderDataTag& expected) {
    // Without a stream nothing is touched; else the flag is cleared first.
    const VARIANT_BOOL expected_end =
        model_.stream == nullptr ? 7 : FlagOf(SUCCEEDED(model_hr) && model_end);
    FUZZ_CHECK(
        hr == model_hr && end == expected_end && std::memcmp(&hdr, &expected, sizeof hdr) == 0,
        name << " gave " << Hex(hr) << ", end " << Flag(end) << ", type " << hdr.recordType
             << " schema " << hdr.schema << " length " << hdr.byteValueLength << " header "
             << hdr.headerLength << "; the model " << Hex(model_hr) << ", end "
             << Flag(expected_end) << ", type " << expected.recordType << " schema "
             << expected.schema << " length " << expected.byteValueLength << " header "
             << expected.headerLength);
  }

  // A date load into `date`, which held `before`.
  void CheckDate(DatePart part, HRESULT hr, VARIANT_BOOL end, DATE date, DATE before) {
    if (model_.stream == nullptr) {
      FUZZ_CHECK(hr == E_UNEXPECTED && end == 7 && date == before,
                 "date load " << static_cast<int>(part) << " without a stream gave " << Hex(hr));
      return;
    }
    LONG first = 0;
    LONG second = 0;
    VARIANT_BOOL model_end = VARIANT_FALSE;
    HRESULT model_hr = ModelFixed(&first, Rule::kPlain, &model_end);
    if (model_hr == S_OK && part == DatePart::kDateTime) {
      // A part cut short keeps the flag set.
      VARIANT_BOOL part_end = VARIANT_FALSE;
      model_hr = ModelFixed(&second, Rule::kPlain, &part_end);
      if (part_end == VARIANT_TRUE) model_end = VARIANT_TRUE;
    }
    FUZZ_CHECK(hr == model_hr && end == model_end,
               "date load " << static_cast<int>(part) << " gave " << Hex(hr) << ", end "
                            << Flag(end) << "; the model " << Hex(model_hr) << ", end "
                            << Flag(model_end));
    if (model_hr != S_OK) {
      FUZZ_CHECK(date == 0.0, "a failed date load left " << Decimal(date, 9, false));
      return;
    }
    const std::optional<long double> expected =
        LoadedSeconds(part != DatePart::kTime, part != DatePart::kDate, first,
                      part == DatePart::kDateTime ? second : first);
    if (expected) {
      FUZZ_CHECK(std::fabs(SecondsOfDate(date) - *expected) < 1e-3L,
                 "date load " << static_cast<int>(part) << " gave " << Decimal(date, 9, false)
                              << " where the model has " << Decimal(*expected, 3, false) << " s");
    }
  }

  void CheckString(const char* name, HRESULT hr, VARIANT_BOOL end, bool none,
                   const std::u16string& text, const StringRead& expected) {
    const VARIANT_BOOL model_end = model_.stream == nullptr ? 7 : VARIANT_FALSE;
    FUZZ_CHECK(hr == expected.hr && end == model_end, name << " gave " << Hex(hr) << ", end "
                                                           << Flag(end) << ", the model "
                                                           << Hex(expected.hr));
    if (FAILED(hr)) {
      FUZZ_CHECK(none, "a failed " << name << " handed out a string");
      return;
    }
    FUZZ_CHECK(none == expected.none && text == expected.text,
               name << " gave " << (none ? "no text, " : "") << text.size() << " units, the model "
                    << (expected.none ? "no text, " : "") << expected.text.size());
  }

  ISTSLV3* tslv_;
  ReaderModel& model_;
};

inline void ReadChecks::Variant(VARTYPE vt) {
  VARIANT v;
  std::memset(&v, 0xA5, sizeof v);
  v.vt = vt;
  const OLECHAR kOld[] = {'o', 'l', 'd', 0};
  BSTR old = SysAllocString(kOld);
  if (vt == VT_BSTR) v.bstrVal = old;
  const VARIANT before = v;
  VARIANT expected = v;
  VARIANT_BOOL end = 7;
  const HRESULT hr = tslv_->load(&v, &end);
  FUZZ_CHECK(v.vt == vt, "load changed the tag " << vt << " to " << v.vt);
  HRESULT model_hr = E_UNEXPECTED;
  VARIANT_BOOL model_end = 7;
  if (model_.stream == nullptr) vt = VT_EMPTY;  // nothing is read, nothing changes
  switch (vt) {
    case VT_I2:
      model_hr = ModelFixed(&expected.iVal, Rule::kPlain, &model_end);
      break;
    case VT_UI2:
      model_hr = ModelFixed(&expected.uiVal, Rule::kPlain, &model_end);
      break;
    case VT_I4:
      model_hr = ModelFixed(&expected.lVal, Rule::kPlain, &model_end);
      break;
    case VT_UI4:
      model_hr = ModelFixed(&expected.ulVal, Rule::kFailureIsFail, &model_end);
      break;
    case VT_R8:
      model_hr = ModelFixed(&expected.dblVal, Rule::kPassesSuccess, &model_end);
      break;
    case VT_I1:
      model_hr = ModelFixed(&expected.cVal, Rule::kPlain, &model_end);
      break;
    case VT_UI1:
      model_hr = ModelFixed(&expected.bVal, Rule::kPlain, &model_end);
      break;
    case VT_DATE:
      CheckDate(DatePart::kDate, hr, end, v.date, before.date);
      SysFreeString(old);
      return;
    case VT_BSTR: {
      const StringRead s = model_.String();
      if (SUCCEEDED(hr)) {
        CheckString("load of VT_BSTR", hr, end, v.bstrVal == nullptr, TextOf(v.bstrVal), s);
        SysFreeString(v.bstrVal);
      } else {
        FUZZ_CHECK(hr == s.hr && end == VARIANT_FALSE && v.bstrVal == old,
                   "a failed load of VT_BSTR gave " << Hex(hr) << ", the model " << Hex(s.hr));
      }
      SysFreeString(old);
      return;
    }
    default:
      // VT_R4 has no wire form; every other tag is unsupported.
      model_hr = vt == VT_R4 ? E_NOTIMPL : E_UNEXPECTED;
      break;
  }
  // Only the member of the tag changes, across its own width.
  FUZZ_CHECK(hr == model_hr && end == model_end && std::memcmp(&v, &expected, sizeof v) == 0,
             "load of tag " << v.vt << " gave " << Hex(hr) << ", end " << Flag(end) << ", "
                            << Hex(static_cast<unsigned long long>(v.llVal)) << "; the model "
                            << Hex(model_hr) << ", end " << Flag(model_end) << ", "
                            << Hex(static_cast<unsigned long long>(expected.llVal)));
  SysFreeString(old);
}

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_READER_MODEL_H_
