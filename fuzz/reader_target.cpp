// The reader: any bytes, opened by initRead, initRead2 or init, walked by
// any sequence of loads, header reads, block reads, seeks, resets and
// variant loads. A model of the reader over the same bytes says what each
// call must give: its result, end flag and values, and the unread count
// after it. Every BSTR and VARIANT handed out is freed.
//
// Input: a mode byte, the number n of calls, n call bytes, then the data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <tslv/tslv.h>

#include "fuzz/calendar_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/instance.h"
#include "fuzz/utf_model.h"
#include "fuzz/wire_model.h"

namespace tslv::fuzz {
namespace {

// The reader as the format and the component's decisions describe it: the
// position in the data, the unread count and the string-length flag.
class ReaderModel {
 public:
  explicit ReaderModel(std::span<const std::uint8_t> data) : data_(data) {}

  std::int64_t unread() const { return unread_; }
  bool prefixed_strings() const { return prefixed_; }
  std::size_t size() const { return data_.size(); }

  // Up to n bytes at the position, which they are consumed from and counted.
  std::span<const std::uint8_t> Take(std::size_t n) {
    // The position may lie past the end after a seek, since Move sets no upper limit; nothing is
    // available then, and the offset is held to the size because subspan must not start beyond it.
    // With 5 bytes of data and the position at 3, Take(4) gives 2 bytes and counts 2.
    const std::size_t at = static_cast<std::size_t>(position_);
    const std::size_t available = at < data_.size() ? std::min(n, data_.size() - at) : 0;
    position_ += static_cast<std::int64_t>(available);
    unread_ -= static_cast<std::int64_t>(available);
    return data_.subspan(std::min(at, data_.size()), available);
  }
  // Looks without consuming, so a string with no terminator can fail and leave the position and
  // the count as they were.
  std::span<const std::uint8_t> Peek() const {
    return data_.subspan(std::min(static_cast<std::size_t>(position_), data_.size()));
  }
  // A move the stream makes, or refuses before the start.
  bool Move(std::int64_t distance) {
    // A refused move changes nothing. The unread count is left to the caller, because a seek and a
    // step over a record treat it differently.
    if (position_ + distance < 0) return false;
    position_ += distance;
    return true;
  }
  // The string form in prefixed_ is kept: only a header word changes it.
  void Restart() {
    position_ = 0;
    unread_ = 0;
  }
  void SetUnread(std::int64_t unread) { unread_ = unread; }
  void Uncount(std::int64_t n) { unread_ -= n; }

  // readHeader at the position, filling what it reads into `hdr`.
  bool ReadHeader(TSLVHeaderDataTag* hdr) {
    // Returns true when the data ends inside the header, false when the header is whole. Each
    // early return leaves the later fields as the caller set them, so what `hdr` holds beforehand
    // matters. The bytes taken are counted off the unread count; loadHeader's caller overwrites
    // that count afterwards.
    const auto word_bytes = Take(2);
    if (word_bytes.size() < 2) {
      *hdr = TSLVHeaderDataTag{};
      return true;
    }
    const auto word = static_cast<USHORT>(GetNumber(word_bytes, 2));
    hdr->headerLength = 2;
    // Set as soon as the word is read, so the new string form holds even if the rest of the header
    // is cut off.
    prefixed_ = (word & 0x1000) != 0;
    hdr->recordType = word & 0x0FFF;
    // If the second word is cut, recordType stays 0x0400 and headerLength stays 2, with the schema
    // and the value length untouched.
    if ((word & 0x0FFF) == 0x0400) {  // the type in a word of its own
      const auto type = Take(2);
      if (type.size() < 2) return true;
      hdr->recordType = static_cast<USHORT>(GetNumber(type, 2));
      hdr->headerLength += 2;
    }
    if (word & 0x2000) {
      const auto schema = Take(2);
      // Stored before the length check: a cut schema still changes the field, but its bytes are
      // not added to headerLength.
      hdr->schema = static_cast<USHORT>(GetNumber(schema, 2));
      if (schema.size() < 2) return true;
      hdr->headerLength += 2;
    } else {
      hdr->schema = kModelDefaultSchema;
    }
    hdr->byteValueLength = 0;
    static constexpr int kWidths[] = {0, 1, 2, 4};
    // The top two bits pick the width of the length. The word 0x6012 gives 1, so one length byte;
    // its 0x2000 bit adds a schema word, and headerLength ends at 2 + 2 + 1 = 5. Width 0 is a
    // record without a value, which is complete here.
    const int width = kWidths[word >> 14];
    if (width == 0) return false;
    const auto length = Take(static_cast<std::size_t>(width));
    if (length.size() < static_cast<std::size_t>(width)) return true;
    hdr->byteValueLength = static_cast<ULONG>(GetNumber(length, width));
    hdr->headerLength += static_cast<ULONG>(width);
    return false;
  }

  // loadHeader's step over the rest of the record: never past the end of
  // the data; back to the record's end after loads read past it.
  bool StepOverRecord() {
    if (unread_ > 0) {
      // A record may claim more than the data holds: at position 5 with 250 unread in 20 bytes,
      // the position becomes 20, and the header read that follows finds nothing and reports the
      // end.
      position_ =
          std::min<std::int64_t>(position_ + unread_, static_cast<std::int64_t>(data_.size()));
      if (position_ < 0) return false;
      return true;
    }
    // The count is zero or negative here. Loading 4 bytes from a record of 2 leaves -2, so the
    // position goes back 2 bytes to where the record ends.
    return Move(unread_);
  }

 private:
  std::span<const std::uint8_t> data_;
  std::int64_t position_ = 0;
  std::int64_t unread_ = 0;
  bool prefixed_ = false;
};

// Runs each call on the component first and then on the model, and compares the two. The model
// must take exactly the bytes the call should consume on every path, failures included, or all
// later checks compare different positions.
class ReaderRun {
 public:
  ReaderRun(ISTSLV3* tslv, std::span<const std::uint8_t> data) : tslv_(tslv), model_(data) {}

  void Call(std::uint8_t op);
  void CheckUnread(const char* after) {
    ULONG unread = 0;
    const HRESULT hr = tslv_->UnreadBytesForCurRec(&unread);
    // The model's count is signed and may fall below zero, while the interface reports a ULONG, so
    // -4 is compared as 0xFFFFFFFC.
    FUZZ_CHECK(hr == S_OK && unread == static_cast<ULONG>(model_.unread()),
               "after " << after << " the unread count is " << unread << ", the model's "
                        << (static_cast<ULONG>(model_.unread())));
  }
  ReaderModel& model() { return model_; }

 private:
  // Interface is deduced rather than fixed as ISTSLV3, because a pointer to an inherited method
  // has the type of the interface that declares it.
  template <typename T, typename Interface>
  void Fixed(const char* name, HRESULT (STDMETHODCALLTYPE Interface::*load)(T*, VARIANT_BOOL*)) {
    T value{};
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = (tslv_->*load)(&value, &end);
    const auto bytes = model_.Take(sizeof(T));
    // A value cut short is still compared, against the bytes that arrived, and those bytes count
    // as consumed.
    std::uint64_t bits = GetNumber(bytes, sizeof(T));
    std::uint64_t got = 0;
    // Comparing bits instead of values lets a double that is a NaN match itself. The copy fills
    // the first bytes of `got`, which are its low ones on a little-endian host.
    std::memcpy(&got, &value, sizeof(T));
    FUZZ_CHECK(hr == S_OK && end == (bytes.size() < sizeof(T) ? VARIANT_TRUE : VARIANT_FALSE) &&
                   got == bits,
               name << " gave " << Hex(hr) << " end " << end << " value "
                    << Hex(static_cast<unsigned long long>(got)) << "; the model " << bytes.size()
                    << " bytes, " << Hex(static_cast<unsigned long long>(bits)));
  }

  // A compact value of 8/16 (`wide` false) or 16/32 bits, as the model reads it.
  std::uint32_t ModelCompact(bool wide, bool* end) {
    // The top bit of the first half says whether a second half follows. A cut in either half gives
    // 0 and sets `end`, but the bytes already taken stay consumed.
    const std::size_t half = wide ? 2 : 1;
    const auto first = model_.Take(half);
    if (first.size() < half) {
      *end = true;
      return 0;
    }
    std::uint32_t value = static_cast<std::uint32_t>(GetNumber(first, static_cast<int>(half)));
    const std::uint32_t long_form = wide ? 0x8000 : 0x80;
    if (!(value & long_form)) return value;
    const auto second = model_.Take(half);
    if (second.size() < half) {
      *end = true;
      return 0;
    }
    // The flag bit is masked off and the rest moves up by one half: bytes 81 02 give 0x01 << 8 |
    // 0x02 = 258, and words 8001 0000 give 65536. At most 15 or 31 bits remain, so the result is
    // never negative as an INT or a LONG.
    value = (value & (long_form - 1)) << (8 * half) |
            static_cast<std::uint32_t>(GetNumber(second, static_cast<int>(half)));
    return value;
  }

  // Several twips, as the model reads them: once the data ends, the end
  // flag stays set for the rest of the call.
  void Twips(const char* name, int count, HRESULT hr, VARIANT_BOOL end, const LONG* got) {
    bool model_end = false;
    for (int i = 0; i < count; ++i) {
      // A cut component has used up the data, so the ones after it are 0 and consume nothing.
      const LONG expected = model_end ? 0 : static_cast<LONG>(ModelCompact(true, &model_end));
      FUZZ_CHECK(got[i] == expected,
                 name << ": component " << i << " is " << got[i] << ", the model's " << expected);
    }
    FUZZ_CHECK(hr == S_OK && end == (model_end ? VARIANT_TRUE : VARIANT_FALSE),
               name << " gave " << Hex(hr) << " end " << end);
  }

  // `part` is 0 for a date, 1 for a time and 2 for both. A date or a time takes 4 bytes, both
  // together take 8 with the day first.
  void DateLoad(int part, HRESULT hr, VARIANT_BOOL end, DATE date) {
    const bool has_date = part != 1;
    const bool has_time = part != 0;
    const auto first = model_.Take(4);
    const auto second = part == 2 ? model_.Take(4) : std::span<const std::uint8_t>();
    const bool cut = first.size() < 4 || (part == 2 && second.size() < 4);
    FUZZ_CHECK(hr == S_OK && end == (cut ? VARIANT_TRUE : VARIANT_FALSE),
               "date load " << part << " gave " << Hex(hr) << " end " << end);
    // Both numbers are signed, so days before the calendar's zero day and negative seconds reach
    // the model as such. For a time alone the seconds are in the first number.
    const auto day_number = static_cast<std::int32_t>(GetNumber(first, 4));
    const auto seconds = static_cast<std::int32_t>(GetNumber(part == 2 ? second : first, 4));
    const std::optional<long double> expected =
        LoadedSeconds(has_date, has_time, day_number, seconds);
    // Where the model does not follow the fields, only the result, the end flag and the bytes
    // consumed are checked, not the DATE.
    if (expected) {
      // Compared in seconds with a millisecond of slack, because a DATE is a double counting days
      // and cannot hold most seconds exactly.
      FUZZ_CHECK(std::fabs(SecondsOfDate(date) - *expected) < 1e-3L,
                 "date load " << part << " gave " << Decimal(date, 9, false)
                              << " where the model has " << Decimal(*expected, 3, false) << " s");
    }
  }

  // A string as the model reads it: nullopt for a failure, else whether
  // there is no text and the text.
  struct ModelString {
    HRESULT hr = S_OK;
    // True stands for a null BSTR or a sink nothing was written to. A string that exists but has
    // no units is `none` false with an empty `text`.
    bool none = true;
    std::u16string text;
  };
  ModelString StringLoad() {
    ModelString result;
    if (model_.prefixed_strings()) {
      // A count cut short fails, yet the bytes of it that arrived remain consumed.
      const auto count_bytes = model_.Take(4);
      if (count_bytes.size() < 4) {
        result.hr = E_FAIL;
        return result;
      }
      const auto count = static_cast<std::uint32_t>(GetNumber(count_bytes, 4));
      if (count == 0) return result;
      result.none = false;
      // Take would not do here: at the end of the data it would consume and count nothing, while
      // this step moves and counts one byte regardless.
      if (count == 1) {
        model_.Move(1);  // stepped over unread, and counted
        model_.Uncount(1);
        return result;
      }
      // A count larger than the data is no failure: Take stops at the end and the text is made
      // from what arrived.
      result.text = ModelText(model_.Take(count));
      return result;
    }
    const auto rest = model_.Peek();
    if (rest.empty()) {
      result.hr = E_FAIL;
      return result;
    }
    const auto zero = std::find(rest.begin(), rest.end(), 0);
    if (zero == rest.end()) {
      result.hr = E_FAIL;  // cut off before its 00 byte: nothing consumed
      return result;
    }
    const auto length = static_cast<std::size_t>(zero - rest.begin());
    // The terminator is consumed with the text but kept out of it: 61 62 00 takes 3 bytes and
    // converts 2. A lone 00 takes 1 byte and means no text.
    const auto bytes = model_.Take(length + 1);
    result.none = length == 0;
    result.text = ModelText(bytes.first(length));
    return result;
  }

  void CheckString(const char* name, HRESULT hr, VARIANT_BOOL end, bool none,
                   const std::u16string& text, const ModelString& expected) {
    // The end flag must be clear even on failure, since string loads report cut data through the
    // result instead.
    FUZZ_CHECK(hr == expected.hr && end == VARIANT_FALSE,
               name << " gave " << Hex(hr) << " end " << end << ", the model " << Hex(expected.hr));
    if (FAILED(hr)) return;
    FUZZ_CHECK(none == expected.none && text == expected.text,
               name << " gave " << (none ? "no text, " : "") << text.size() << " units, the model "
                    << (expected.none ? "no text, " : "") << expected.text.size());
  }

  void Variant(std::uint8_t which);

  ISTSLV3* tslv_;
  ReaderModel model_;
};

std::u16string TextOf(BSTR text) {
  // The length comes from SysStringLen, not from a search for a zero, so zero units inside the
  // text are compared too.
  return text == nullptr ? std::u16string() : std::u16string(text, text + SysStringLen(text));
}

void ReaderRun::Variant(std::uint8_t which) {
  static const VARTYPE kTags[] = {
      VT_I2,  VT_I4,  VT_R4,  VT_R8,   VT_DATE, VT_BSTR,  VT_I1,
      VT_UI1, VT_UI2, VT_UI4, VT_BOOL, VT_I8,   VT_EMPTY, static_cast<VARTYPE>(VT_I4 | VT_BYREF)};
  // `which` runs from 0 to 15 over 14 tags, so 14 and 15 wrap round to VT_I2 and VT_I4.
  const VARTYPE vt = kTags[which % (sizeof kTags / sizeof kTags[0])];
  VARIANT v;
  // A fixed pattern in every byte makes a write outside the tag's own member visible.
  std::memset(&v, 0xA5, sizeof v);
  v.vt = vt;
  const OLECHAR kOld[] = {'o', 'l', 'd', 0};
  BSTR old = SysAllocString(kOld);
  if (vt == VT_BSTR) v.bstrVal = old;
  // Copied after the tag and the old string are set, so that an untouched VARIANT compares equal
  // byte for byte.
  VARIANT before = v;
  VARIANT_BOOL end = VARIANT_TRUE;
  const HRESULT hr = tslv_->load(&v, &end);
  FUZZ_CHECK(v.vt == vt, "load changed the tag " << vt << " to " << v.vt);
  switch (vt) {
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_R8:
    case VT_I1:
    case VT_UI1: {
      // Only the member of the tag changes, across its own width.
      const std::size_t size = vt == VT_I2 || vt == VT_UI2   ? 2
                               : vt == VT_R8                 ? 8
                               : vt == VT_I1 || vt == VT_UI1 ? 1
                                                             : 4;
      const auto bytes = model_.Take(size);
      std::uint64_t got = 0;
      // The union's members start at the same address, so reading through llVal works for each of
      // these tags.
      std::memcpy(&got, &v.llVal, size);
      const std::uint64_t expected = GetNumber(bytes, static_cast<int>(size));
      FUZZ_CHECK(hr == S_OK && end == (bytes.size() < size ? VARIANT_TRUE : VARIANT_FALSE) &&
                     got == expected,
                 "load of tag " << vt << " gave " << Hex(hr) << " end " << end << " value "
                                << Hex(static_cast<unsigned long long>(got)) << ", the model "
                                << Hex(static_cast<unsigned long long>(expected)));
      // For VT_I1 this covers the 7 bytes after the member; for VT_R8 there are none left and the
      // comparison holds trivially.
      FUZZ_CHECK(std::memcmp(reinterpret_cast<const char*>(&v.llVal) + size,
                             reinterpret_cast<const char*>(&before.llVal) + size,
                             sizeof v.llVal - size) == 0,
                 "load of tag " << vt << " wrote past its member");
      break;
    }
    case VT_DATE:
      // A VT_DATE carries the day number alone, 4 bytes without a time.
      DateLoad(0, hr, end, v.date);
      break;
    case VT_BSTR: {
      // The model reads the string before the result is looked at, because a failed load may also
      // have consumed bytes.
      const ModelString expected = StringLoad();
      if (SUCCEEDED(hr)) {
        CheckString("load of VT_BSTR", hr, end, v.bstrVal == nullptr, TextOf(v.bstrVal), expected);
        SysFreeString(v.bstrVal);
      } else {
        // On failure the caller's old pointer must still be there, unlike loadBSTR, which hands
        // out null.
        FUZZ_CHECK(hr == expected.hr && v.bstrVal == old,
                   "a failed load of VT_BSTR gave " << Hex(hr));
      }
      break;
    }
    // The model takes nothing here, so the unread check after the call also shows that no bytes
    // were consumed.
    default:
      // VT_R4 has no wire form; every other tag is unsupported. Nothing changes.
      FUZZ_CHECK(hr == (vt == VT_R4 ? E_NOTIMPL : E_UNEXPECTED) && end == VARIANT_TRUE &&
                     std::memcmp(&v, &before, sizeof v) == 0,
                 "load of tag " << vt << " gave " << Hex(hr));
      break;
  }
  // load overwrites the old pointer without freeing it, so the string is freed here once for every
  // tag and every result.
  SysFreeString(old);
}

void ReaderRun::Call(std::uint8_t op) {
  // The low five bits choose the call and the top three its parameter: 0x59 is call 25 with
  // parameter 2, a seek by -1.
  const int param = op >> 5;
  VARIANT_BOOL end = VARIANT_TRUE;
  switch (op & 0x1F) {
    case 0:
    case 31: {
      TSLVHeaderDataTag hdr{0xAAAA, 0xBBBB, 0xCCCCCCCC, 0xDDDDDDDD};
      const HRESULT hr = tslv_->loadHeader(&hdr, &end);
      const std::int64_t unread = model_.unread();
      if (!model_.StepOverRecord()) {
        FUZZ_CHECK(FAILED(hr), "loadHeader moved before the start and gave " << Hex(hr));
        model_.SetUnread(unread);
        return;
      }
      // Starts from zeros, so fields that a cut header never reached must come back as 0 over the
      // caller's junk.
      TSLVHeaderDataTag expected{};
      const bool model_end = model_.ReadHeader(&expected);
      // Replaces the count, which ReadHeader lowered by the header's own bytes. From here it
      // covers the value alone, and it is 0 after a cut header.
      model_.SetUnread(expected.byteValueLength);
      FUZZ_CHECK(hr == S_OK && end == (model_end ? VARIANT_TRUE : VARIANT_FALSE) &&
                     std::memcmp(&hdr, &expected, sizeof hdr) == 0,
                 "loadHeader gave " << Hex(hr) << " end " << end << " type " << hdr.recordType
                                    << " schema " << hdr.schema << " length " << hdr.byteValueLength
                                    << " header " << hdr.headerLength << "; the model end "
                                    << model_end << " type " << expected.recordType << " schema "
                                    << expected.schema << " length " << expected.byteValueLength
                                    << " header " << expected.headerLength);
      return;
    }
    case 1: {
      // The fields a cut header leaves alone keep what the caller put there.
      TSLVHeaderDataTag hdr{0xAAAA, 0xBBBB, 0xCCCCCCCC, 0xDDDDDDDD};
      TSLVHeaderDataTag expected = hdr;
      const HRESULT hr = tslv_->readHeader(&hdr, &end);
      // There is no step over the record and no new count: the header's bytes are counted off like
      // those of a plain load.
      const bool model_end = model_.ReadHeader(&expected);
      FUZZ_CHECK(hr == S_OK && end == (model_end ? VARIANT_TRUE : VARIANT_FALSE) &&
                     std::memcmp(&hdr, &expected, sizeof hdr) == 0,
                 "readHeader gave " << Hex(hr) << " end " << end << " type " << hdr.recordType
                                    << " schema " << hdr.schema << " length " << hdr.byteValueLength
                                    << " header " << hdr.headerLength << "; the model end "
                                    << model_end << " type " << expected.recordType << " schema "
                                    << expected.schema << " length " << expected.byteValueLength
                                    << " header " << expected.headerLength);
      return;
    }
    case 2:
      return Fixed("loadByte", &ISTSLV3::loadByte);
    case 3:
      return Fixed("loadChar", &ISTSLV3::loadChar);
    case 4:
      return Fixed("loadSChar", &ISTSLV3::loadSChar);
    case 5:
      return Fixed("loadShort", &ISTSLV3::loadShort);
    case 6:
      return Fixed("loadUShort", &ISTSLV3::loadUShort);
    case 7:
      return Fixed("loadLong", &ISTSLV3::loadLong);
    case 8:
      return Fixed("loadULong", &ISTSLV3::loadULong);
    case 9:
      return Fixed("loadDouble", &ISTSLV3::loadDouble);
    case 10: {
      FLOAT value = 1.5f;
      // Neither VARIANT_TRUE nor VARIANT_FALSE, so a write of either would show. No bytes are
      // taken from the model.
      end = 7;
      const HRESULT hr = tslv_->loadFloat(&value, &end);
      FUZZ_CHECK(hr == E_NOTIMPL && value == 1.5f && end == 7, "loadFloat gave " << Hex(hr));
      return;
    }
    case 11:
    case 13: {
      USHORT value = 0xFFFF;
      INT e = -1;
      const HRESULT hr =
          (op & 0x1F) == 11 ? tslv_->load8_16(&value, &end) : tslv_->loadEnum(&e, &end);
      // loadEnum reads the same 8/16 form as load8_16, so both results are brought to an INT and
      // checked against one model value.
      const INT got = (op & 0x1F) == 11 ? value : e;
      bool model_end = false;
      const auto expected = static_cast<INT>(ModelCompact(false, &model_end));
      FUZZ_CHECK(hr == S_OK && end == (model_end ? VARIANT_TRUE : VARIANT_FALSE) && got == expected,
                 "8/16 load " << (op & 0x1F) << " gave " << Hex(hr) << " end " << end << " value "
                              << got << ", the model " << expected);
      return;
    }
    case 12:
    case 14: {
      ULONG value = 0xFFFFFFFF;
      LONG twip = -1;
      const HRESULT hr =
          (op & 0x1F) == 12 ? tslv_->load16_32(&value, &end) : tslv_->loadTwip(&twip, &end);
      // The 16/32 form holds at most 31 bits, so the ULONG keeps its value as a LONG.
      const LONG got = (op & 0x1F) == 12 ? static_cast<LONG>(value) : twip;
      Twips("16/32 load", 1, hr, end, &got);
      return;
    }
    case 15:
    case 16: {
      // A compact value is never negative, so a -1 left behind shows an output that was not
      // written.
      LONG got[2] = {-1, -1};
      const HRESULT hr = (op & 0x1F) == 15 ? tslv_->loadTwipPoint(&got[0], &got[1], &end)
                                           : tslv_->loadTwipSize(&got[0], &got[1], &end);
      Twips("loadTwipPoint/Size", 2, hr, end, got);
      return;
    }
    case 17: {
      LONG top = -1, bottom = -1, left = -1, right = -1;
      // The call's arguments run top, bottom, left, right, which is not the order in which the
      // values are read.
      const HRESULT hr = tslv_->loadTwipRect(&top, &bottom, &left, &right, &end);
      const LONG got[4] = {left, top, right, bottom};  // the order on the wire
      Twips("loadTwipRect", 4, hr, end, got);
      return;
    }
    case 18:
    case 19:
    case 20: {
      DATE date = -1;
      const int part = (op & 0x1F) - 18;
      const HRESULT hr = part == 0   ? tslv_->loadDate(&date, &end)
                         : part == 1 ? tslv_->loadTime(&date, &end)
                                     : tslv_->loadDateTime(&date, &end);
      DateLoad(part, hr, end, date);
      return;
    }
    case 21: {
      BSTR text = reinterpret_cast<BSTR>(&op);  // replaced on every path
      const HRESULT hr = tslv_->loadBSTR(&text, &end);
      const ModelString expected = StringLoad();
      // Null on failure means the SysFreeString below needs no special case, as it accepts null.
      FUZZ_CHECK(SUCCEEDED(hr) || text == nullptr, "a failed loadBSTR handed out a string");
      CheckString("loadBSTR", hr, end, text == nullptr, TextOf(text), expected);
      SysFreeString(text);
      return;
    }
    case 22: {
      IStream* sink = nullptr;
      FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, &sink) == S_OK, "no sink");
      const HRESULT hr = tslv_->loadString(sink, &end);
      STATSTG stat{};
      sink->Stat(&stat, STATFLAG_NONAME);
      // The stream's size is in bytes, two to a unit. Writing left its position at the end, hence
      // the seek to the start before reading.
      std::u16string units(static_cast<std::size_t>(stat.cbSize.QuadPart) / 2, u'\0');
      LARGE_INTEGER start{};
      sink->Seek(start, STREAM_SEEK_SET, nullptr);
      ULONG read = 0;
      sink->Read(units.data(), static_cast<ULONG>(units.size() * 2), &read);
      sink->Release();
      const bool none = units.empty();
      if (!none) {
        // Two units of text arrive as three, the last a NUL that is dropped to match the model. A
        // string with no units is still one NUL, which tells it from no text, where nothing is
        // written.
        FUZZ_CHECK(units.back() == 0, "the sink's text has no NUL unit");
        units.pop_back();
      }
      CheckString("loadString", hr, end, none, units, StringLoad());
      return;
    }
    case 23:
    case 30:
      return Variant(static_cast<std::uint8_t>(param + ((op & 0x1F) == 30 ? 8 : 0)));
    case 24: {
      static const ULONG kSizes[] = {1, 2, 3, 4, 7, 16, 64, 300};
      const ULONG size = kSizes[param];
      BYTE block[300];
      std::memset(block, 0x5A, sizeof block);
      const HRESULT hr = tslv_->loadBlock(block, size, &end);
      const auto bytes = model_.Take(size);
      bool same = std::equal(bytes.begin(), bytes.end(), block);
      // Everything past the bytes delivered must keep the fill. With 5 bytes left, a load of 16
      // may change only block[0] to block[4].
      for (std::size_t i = bytes.size(); i < sizeof block; ++i) same &= block[i] == 0x5A;
      FUZZ_CHECK(hr == S_OK && end == (bytes.size() < size ? VARIANT_TRUE : VARIANT_FALSE) && same,
                 "loadBlock of " << size << " gave " << Hex(hr) << " end " << end << "; the model "
                                 << bytes.size() << " bytes");
      return;
    }
    case 25: {
      static const LONG kMoves[] = {-6, -3, -1, 0, 1, 2, 5, 1000};
      const LONG move = kMoves[param];
      const HRESULT hr = tslv_->seek(move);
      if (model_.Move(move)) {
        // A seek that succeeds forgets the current record, so the next loadHeader reads right at
        // the new position. A refused one keeps both the position and the count. Moving past the
        // end is accepted, and loads there report the end.
        model_.SetUnread(0);
        FUZZ_CHECK(hr == S_OK, "seek(" << move << ") gave " << Hex(hr));
      } else {
        FUZZ_CHECK(hr == E_FAIL, "seek(" << move << ") before the start gave " << Hex(hr));
      }
      return;
    }
    case 26: {
      const HRESULT hr = tslv_->reset();
      model_.Restart();
      FUZZ_CHECK(hr == S_OK, "reset gave " << Hex(hr));
      return;
    }
    case 27: {
      ULONG size = 0;
      const HRESULT hr = tslv_->Size(&size);
      // Size is that of the whole data wherever the position stands, and asking for it moves
      // nothing.
      FUZZ_CHECK(hr == S_OK && size == model_.size(),
                 "Size gave " << Hex(hr) << " and " << size << " of " << model_.size() << " bytes");
      return;
    }
    default:
      return Fixed("loadUShort", &ISTSLV3::loadUShort);
  }
}

// Where the data lives while it is read: the host's block or stream stays
// until the instance is gone.
struct OpenData {
  HGLOBAL block = nullptr;
  IStream* stream = nullptr;
  ~OpenData() {
    if (stream != nullptr) {
      // Release returns the references that remain, so 0 shows the instance gave back each one it
      // took.
      const ULONG left = stream->Release();
      FUZZ_CHECK(left == 0, "the instance keeps " << left << " references to the host's stream");
    }
    // Only the block passed to initRead2 is held here. The one under a stream belongs to that
    // stream and goes with its last reference.
    if (block != nullptr) GlobalFree(block);
  }
};

HGLOBAL BlockOf(std::span<const std::uint8_t> data, UINT flags) {
  HGLOBAL block = GlobalAlloc(flags, data.size());
  FUZZ_CHECK(block != nullptr, "no block");
  // Empty data has nothing to copy, and its pointer may be null, which memcpy must not be given.
  if (!data.empty()) {
    void* bytes = GlobalLock(block);
    std::memcpy(bytes, data.data(), data.size());
    GlobalUnlock(block);
  }
  return block;
}

HRESULT Open(ISTSLV3* tslv, std::uint8_t mode, std::span<const std::uint8_t> data, OpenData* held) {
  switch (mode % 3) {
    case 0: {
      // This copy is gone when Open returns, so the loads that follow rely on initRead having kept
      // bytes of its own.
      Bytes copy(data.begin(), data.end());
      // An empty vector may have a null data pointer; the address of `mode` stands in as one that
      // is not null, with size 0.
      return tslv->initRead(copy.empty() ? reinterpret_cast<BYTE*>(&mode) : copy.data(),
                            static_cast<ULONG>(copy.size()));
    }
    case 1:
      // Opening again reuses the block. Mode 1 makes it moveable and mode 4 fixed, and in both
      // cases the handle is passed on, not a locked pointer.
      if (held->block == nullptr)
        held->block = BlockOf(data, mode & 4 ? GMEM_FIXED : GMEM_MOVEABLE);
      return tslv->initRead2(reinterpret_cast<BYTE*>(held->block), 0);
    default:
      if (held->stream == nullptr) {
        // TRUE makes the stream the owner of its block. When the data is opened again the same
        // stream is passed wherever its position stands, and the model expects reading to begin at
        // the first byte.
        FUZZ_CHECK(CreateStreamOnHGlobal(BlockOf(data, GMEM_MOVEABLE), TRUE, &held->stream) == S_OK,
                   "no stream");
      }
      return tslv->init(held->stream);
  }
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  // The input 00 01 05 12 34 means initRead, one call, loadShort, over the data 12 34: the value
  // is 0x1234 and the unread count goes to -2. If the count of calls exceeds what is left, the
  // calls take it all and the data is empty.
  const std::uint8_t mode = in.Byte();
  const std::span<const std::uint8_t> calls = in.Bytes(in.Byte());
  const std::span<const std::uint8_t> bytes = in.Rest();
  // Declared before the instance so that it is destroyed after it; in the other order the stream
  // would still have the instance's references when they are counted.
  OpenData held;
  Instance tslv;
  HRESULT hr = Open(tslv.get(), mode, bytes, &held);
  FUZZ_CHECK(hr == S_OK, "opening the data gave " << Hex(hr));
  ReaderRun run(tslv.get(), bytes);
  for (std::uint8_t call : calls) {
    // Handled here and not in Call, since opening again needs the mode and the held block or
    // stream.
    if ((call & 0x1F) == 29) {
      // Opened again: the position and the count start over, the string
      // form stays as the last header left it.
      hr = Open(tslv.get(), mode, bytes, &held);
      FUZZ_CHECK(hr == S_OK, "opening the data again gave " << Hex(hr));
      run.model().Restart();
    } else if ((call & 0x1F) == 28) {
      run.CheckUnread("UnreadBytesForCurRec");
    } else {
      run.Call(call);
    }
    // Runs after call 28 as well, so there the count is asked for twice in a row and must not
    // change by being read.
    run.CheckUnread("the call");
  }
  return 0;
}
