// The writer, round trip: any sequence of records, nesting and saves of
// every kind. The buffer getWriteBuf gives must hold exactly the model's
// bytes, and reading it back must give every record and every value as
// saved.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

#include "fuzz/calendar_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/host_values.h"
#include "fuzz/instance.h"
#include "fuzz/utf_model.h"
#include "fuzz/wire_model.h"

namespace tslv::fuzz {
namespace {

// Reads one saved value back and checks it.
using ReadBack = std::function<void(ISTSLV3*)>;

// Item and Record refer to each other: an Item owns its Record through a pointer, so the name
// alone is enough here.
struct Record;
// A value of a record, or a record nested in it.
struct Item {
  // Empty when the item is a nested record; the read-back tests this first to tell the two kinds
  // apart.
  ReadBack value;
  std::unique_ptr<Record> record;
};
// A record is kept twice over: as the bytes it must become, and as the list of loads that must
// give its values back. Both grow in the order of the calls.
struct Record {
  USHORT type = 0;
  USHORT schema = 0;
  // Tells a started record from the idle state between top-level records, where type and schema
  // mean nothing.
  bool open = false;
  // Holds nested records with their headers, so its size is the very length that goes into this
  // record's own header.
  Bytes body;
  std::vector<Item> items;
};

// The header's width depends on the body's final size, so this is called only when a record ends.
// Type 5 with the default schema and a body of 3 bytes gives 40 05 03 and then the body.
Bytes Encoded(const Record& record) {
  Bytes bytes =
      ModelHeader(record.type, record.schema, static_cast<std::uint32_t>(record.body.size()));
  bytes.insert(bytes.end(), record.body.begin(), record.body.end());
  return bytes;
}

// What the writer must have made of the calls so far.
class WriterModel {
 public:
  // An open record becomes the parent and waits on the stack; the new one takes its place as the
  // target of saves. Only open records ever get onto the stack.
  void Start(USHORT type, USHORT schema) {
    // Values saved while no record is open are dropped with their body.
    if (current_.open) stack_.push_back(std::move(current_));
    // A move leaves the plain fields, such as the open flag, as they were, so the record is reset
    // as a whole before it is filled.
    current_ = Record{};
    current_.open = true;
    current_.type = type;
    current_.schema = schema;
  }
  // Closes the innermost open record. Its bytes go to the output if it has no parent, otherwise
  // into the parent's body, and the parent becomes current again.
  void End() {
    if (stack_.empty()) {
      // Ending with nothing open changes nothing, and the component is expected to answer S_OK to
      // it as well.
      if (!current_.open) return;
      // Must come before the move below, which takes the body away.
      const Bytes bytes = Encoded(current_);
      output_.insert(output_.end(), bytes.begin(), bytes.end());
      top_.push_back(std::make_unique<Record>(std::move(current_)));
      current_ = Record{};
      return;
    }
    // The parent is taken off the stack before it is changed, and becomes current at the end. A
    // child of type 1 with the default schema and the one byte 7F adds 40 01 01 7F to the parent's
    // body, four bytes in all.
    Record parent = std::move(stack_.back());
    stack_.pop_back();
    const Bytes bytes = Encoded(current_);
    parent.body.insert(parent.body.end(), bytes.begin(), bytes.end());
    // The empty function marks this item as a nested record for the read-back.
    parent.items.push_back(Item{nullptr, std::make_unique<Record>(std::move(current_))});
    current_ = std::move(parent);
  }
  // Bytes and reader are separate because they need not pair up: one saved string may take several
  // loads, and an empty block takes none. Without an open record both still collect here, until
  // the next Start drops them.
  void Save(const Bytes& bytes, ReadBack read_back) {
    current_.body.insert(current_.body.end(), bytes.begin(), bytes.end());
    // An empty function adds bytes but no load; an item with neither a value nor a record would
    // make the read-back follow a null pointer.
    if (read_back) current_.items.push_back(Item{std::move(read_back), nullptr});
  }
  // The counterpart of initWrite on a used writer: finished output and records still open are both
  // forgotten.
  void Restart() {
    output_.clear();
    top_.clear();
    stack_.clear();
    current_ = Record{};
  }
  // Holds finished top-level records only, so a comparison made while a record is open expects
  // nothing of that record.
  const Bytes& output() const { return output_; }
  const std::vector<std::unique_ptr<Record>>& records() const { return top_; }

 private:
  Bytes output_;
  // Finished top-level records, in the order in which their bytes stand in the output.
  std::vector<std::unique_ptr<Record>> top_;
  // The open ancestors of the current record, outermost first.
  std::vector<Record> stack_;
  // The target of every save; when it is not open, what it collects never reaches the output.
  Record current_;
};

// The buffer is the caller's to free with CoTaskMemFree. It is compared and printed while it still
// exists, and the verdict is given after it is freed.
void CheckBuffer(ISTSLV3* tslv, const Bytes& expected) {
  BYTE* buffer = nullptr;
  ULONG size = 0;
  const HRESULT hr = tslv->getWriteBuf(&buffer, &size);
  FUZZ_CHECK(hr == S_OK, "getWriteBuf gave " << Hex(hr));
  const bool same = Bytes(buffer, buffer + size) == expected;
  if (!same) {
    PrintHex("model", expected);
    PrintHex("getWriteBuf gave", {buffer, size});
  }
  CoTaskMemFree(buffer);
  FUZZ_CHECK(same, "the buffer differs from the model's bytes");
}

template <typename T>
void CheckLoaded(const char* load, HRESULT hr, VARIANT_BOOL end, T value, T expected) {
  // Callers set the end flag to VARIANT_TRUE beforehand, so a load that leaves it unwritten fails
  // here. The casts serve the message only: an unsigned 64-bit value may print as negative, but is
  // compared in its own type.
  FUZZ_CHECK(hr == S_OK && end == VARIANT_FALSE && value == expected,
             load << " gave " << Hex(hr) << ", end " << end << ", "
                  << (static_cast<long long>(value)) << " where "
                  << (static_cast<long long>(expected)) << " was saved");
}

// A typed load read back as saved, or through load() of a VARIANT.
template <typename T, typename Interface>
ReadBack Typed(const char* name, HRESULT (STDMETHODCALLTYPE Interface::*load)(T*, VARIANT_BOOL*),
               T expected, VARTYPE vt, T VARIANT::*member, bool as_variant) {
  // Everything is captured by value, since the reader runs long after the command that made it has
  // gone out of scope.
  return [=](ISTSLV3* tslv) {
    VARIANT_BOOL end = VARIANT_TRUE;
    if (as_variant) {
      VARIANT v;
      VariantInit(&v);
      // The tag tells load() which type to read, so it is set before the call and must still be
      // there after it.
      v.vt = vt;
      const HRESULT hr = tslv->load(&v, &end);
      CheckLoaded(name, hr, end, v.*member, expected);
      FUZZ_CHECK(v.vt == vt, "load changed the tag");
    } else {
      T value{};
      const HRESULT hr = (tslv->*load)(&value, &end);
      CheckLoaded(name, hr, end, value, expected);
    }
  };
}

ReadBack Points(const char* name, bool size, LONG x, LONG y) {
  return [=](ISTSLV3* tslv) {
    // No expected value can be -1, because negative coordinates travel as 0; an output left
    // unwritten is therefore noticed.
    LONG a = -1, b = -1;
    VARIANT_BOOL end = VARIANT_TRUE;
    const HRESULT hr = size ? tslv->loadTwipSize(&a, &b, &end) : tslv->loadTwipPoint(&a, &b, &end);
    CheckLoaded(name, hr, end, a, x);
    CheckLoaded(name, hr, end, b, y);
  };
}

// The arguments follow the order of loadTwipRect, top, bottom, left, right, which is not the order
// on the wire. The -1 start values again expose an output that was not set.
ReadBack Rect(LONG top, LONG bottom, LONG left, LONG right) {
  return [=](ISTSLV3* tslv) {
    LONG t = -1, b = -1, l = -1, r = -1;
    VARIANT_BOOL end = VARIANT_TRUE;
    const HRESULT hr = tslv->loadTwipRect(&t, &b, &l, &r, &end);
    CheckLoaded("loadTwipRect top", hr, end, t, top);
    CheckLoaded("loadTwipRect bottom", hr, end, b, bottom);
    CheckLoaded("loadTwipRect left", hr, end, l, left);
    CheckLoaded("loadTwipRect right", hr, end, r, right);
  };
}

ReadBack Double(std::uint64_t bits, bool as_variant) {
  return [=](ISTSLV3* tslv) {
    VARIANT_BOOL end = VARIANT_TRUE;
    double value = 0;
    HRESULT hr;
    if (as_variant) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_R8;
      hr = tslv->load(&v, &end);
      value = v.dblVal;
    } else {
      hr = tslv->loadDouble(&value, &end);
    }
    std::uint64_t got = 0;
    // Comparing bits rather than doubles lets a NaN match itself and keeps -0.0 apart from 0.0.
    std::memcpy(&got, &value, sizeof got);
    CheckLoaded("loadDouble (bits)", hr, end, got, bits);
  };
}

// One piece of a saved BSTR, up to a NUL unit: a terminated string of its own.
ReadBack Text(std::u16string expected, int how) {
  // The value of `how` picks the load: 0 is loadBSTR, 1 is load() of a VARIANT, 2 is loadString
  // into a stream.
  return [expected = std::move(expected), how](ISTSLV3* tslv) {
    VARIANT_BOOL end = VARIANT_TRUE;
    std::u16string got;
    // An empty piece must come back as no text at all, a null BSTR or an untouched sink, and not
    // as a BSTR of length 0.
    bool none = false;
    HRESULT hr;
    if (how == 2) {
      // Into a text sink of the host's: the units and a NUL unit, in one piece.
      ComPtr<IStream> sink;
      FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, sink.put()) == S_OK, "no sink");
      hr = tslv->loadString(sink.get(), &end);
      STATSTG stat{};
      sink->Stat(&stat, STATFLAG_NONAME);
      const auto bytes = static_cast<std::size_t>(stat.cbSize.QuadPart);
      none = bytes == 0;
      FUZZ_CHECK(bytes % 2 == 0, "the sink got " << bytes << " bytes");
      std::u16string units(bytes / 2, u'\0');
      LARGE_INTEGER start{};
      // The load left the sink's position behind the text, so it goes back to the start before the
      // units are read.
      sink->Seek(start, STREAM_SEEK_SET, nullptr);
      ULONG read = 0;
      sink->Read(units.data(), static_cast<ULONG>(bytes), &read);
      if (!none) {
        FUZZ_CHECK(units.back() == u'\0', "the sink's text has no NUL unit");
        units.pop_back();
      }
      got = units;
    } else {
      BSTR text = nullptr;
      if (how == 1) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        hr = tslv->load(&v, &end);
        text = v.bstrVal;
      } else {
        hr = tslv->loadBSTR(&text, &end);
      }
      none = text == nullptr;
      // The length comes from the BSTR itself, so a NUL unit wrongly kept inside the text would
      // show as a difference.
      if (text != nullptr) got.assign(text, text + SysStringLen(text));
      SysFreeString(text);
    }
    FUZZ_CHECK(hr == S_OK && end == VARIANT_FALSE, "string load " << how << " gave " << Hex(hr));
    FUZZ_CHECK(none == expected.empty() && got == expected,
               "string load " << how << " gave " << got.size() << " units where " << expected.size()
                              << " were saved");
  };
}

// Used for blocks of at least one byte; SaveBlock gives an empty one no reader.
ReadBack Block(Bytes expected) {
  return [expected = std::move(expected)](ISTSLV3* tslv) {
    Bytes got(expected.size(), 0);
    VARIANT_BOOL end = VARIANT_TRUE;
    const HRESULT hr = tslv->loadBlock(got.data(), static_cast<ULONG>(got.size()), &end);
    FUZZ_CHECK(hr == S_OK && end == VARIANT_FALSE && got == expected,
               "loadBlock of " << expected.size() << " gave " << Hex(hr) << ", end " << end);
  };
}

// The order matters: Run turns commands 18, 19 and 20 into these values by subtracting 18.
enum class DatePart { kDate, kTime, kDateTime };

ReadBack Date(DatePart part, std::int64_t day_number, std::int64_t second, bool as_variant) {
  return [=](ISTSLV3* tslv) {
    VARIANT_BOOL end = VARIANT_TRUE;
    DATE date = -1;
    HRESULT hr;
    // Only the date form is also read through a VARIANT; for the two others the flag has no
    // effect.
    if (part == DatePart::kDate && as_variant) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_DATE;
      hr = tslv->load(&v, &end);
      date = v.date;
    } else {
      hr = part == DatePart::kDate   ? tslv->loadDate(&date, &end)
           : part == DatePart::kTime ? tslv->loadTime(&date, &end)
                                     : tslv->loadDateTime(&date, &end);
    }
    FUZZ_CHECK(hr == S_OK && end == VARIANT_FALSE,
               "date load " << (static_cast<int>(part)) << " gave " << Hex(hr));
    // The two flags say which parts travelled: the day unless only a time was saved, the second
    // unless only a date was.
    const std::optional<long double> expected =
        LoadedSeconds(part != DatePart::kTime, part != DatePart::kDate, day_number, second);
    FUZZ_CHECK(expected.has_value(),
               "saved day number " << (static_cast<long long>(day_number)) << " outside the model");
    const long double got = SecondsOfDate(date);
    // A DATE is a double counting days, so a whole second is seldom exact in it; a millisecond of
    // slack absorbs that and still tells neighbouring seconds apart.
    FUZZ_CHECK(std::fabs(got - *expected) < 1e-3L,
               "date load " << (static_cast<int>(part)) << " gave " << Decimal(date, 9, false)
                            << ", " << Decimal(got, 3, false) << " s from "
                            << Decimal(*expected, 3, false) << " s");
  };
}

// A DATE to save: a moment within or beyond the years a DATE holds, the
// bits of any double, or one of the values at the edges.
double TakeDate(FuzzInput& in) {
  // Of the eight kinds, 0 to 3 give a day in the range, 4 any 32-bit day, 5 raw bits, 6 an edge
  // value and 7 a day near zero.
  const std::uint8_t kind = in.Byte();
  switch (kind % 8) {
    case 5: {
      const std::uint64_t bits = in.Number(8);
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 6: {
      // Values that are no number or infinite, both sides of each end of the range, and fractions
      // around zero, where a negative DATE's fraction still counts forward from midnight.
      static const double kEdges[] = {
          std::nan(""), HUGE_VAL,  -HUGE_VAL, -657435.0,      -657434.999999,
          -657434.5,    -657434.0, 2958466.0, 2958465.999999, 2958465.99999999,
          1e300,        -0.0,      0.0,       0.99999999,     -1.25,
          -0.25};
      return kEdges[in.Byte() % (sizeof kEdges / sizeof kEdges[0])];
    }
    case 7: {
      // Around 30 December 1899, where negative DATEs begin.
      const std::int64_t day = static_cast<std::int64_t>(in.Byte() % 8) - 4;
      return static_cast<double>(
          DateOfSeconds(day * 86400 + static_cast<std::int64_t>(in.Number(3) % 86400)));
    }
    default: {
      const auto raw = static_cast<std::int64_t>(static_cast<std::int32_t>(in.Number(4)));
      // Mostly days of the range, now and then any 32-bit day.
      const std::int64_t day = kind % 8 == 4 ? raw : -657434 + (raw & 0x7FFFFFFF) % 3615900;
      return static_cast<double>(
          DateOfSeconds(day * 86400 + static_cast<std::int64_t>(in.Number(3) % 86400)));
    }
  }
}

void SaveDate(ISTSLV3* tslv, WriterModel& model, DatePart part, double date, bool as_variant) {
  bool tie = false;
  const std::optional<Moment> moment = MomentOfDate(date, &tie);
  // Leaving before the component is called keeps writer and model in step, as neither gets the
  // value.
  if (tie) return;  // the rounding of the second cannot be told
  const HRESULT hr = part == DatePart::kDate   ? tslv->saveDate(date)
                     : part == DatePart::kTime ? tslv->saveTime(date)
                                               : tslv->saveDateTime(date);
  if (!moment) {
    // Refused by the conversion: nothing may reach the wire.
    FUZZ_CHECK(hr == E_INVALIDARG,
               "saving the refused DATE " << Decimal(date, 17, true) << " gave " << Hex(hr));
    return;
  }
  FUZZ_CHECK(hr == S_OK, "saving the DATE " << Decimal(date, 17, true) << " gave " << Hex(hr));
  // The wire counts days from another origin than a DATE does, so the day goes through its
  // calendar fields.
  const std::int64_t day_number = DayNumberOfFields(FieldsOfDateDay(moment->day));
  Bytes bytes;
  // The day comes first, then the second, four bytes each; a date and time together take eight.
  if (part != DatePart::kTime) PutNumber(bytes, static_cast<std::uint64_t>(day_number), 4);
  if (part != DatePart::kDate) PutNumber(bytes, static_cast<std::uint64_t>(moment->second), 4);
  model.Save(bytes,
             Date(part, day_number, part == DatePart::kDate ? 0 : moment->second, as_variant));
}

void SaveBstr(ISTSLV3* tslv, WriterModel& model, FuzzInput& in, int how) {
  std::u16string units;
  BSTR text = DrawBstr(in, &units);  // a null BSTR and an empty one both write nothing
  const HRESULT hr = tslv->saveBSTR(text);
  SysFreeString(text);
  FUZZ_CHECK(hr == S_OK, "saveBSTR gave " << Hex(hr));
  if (units.empty()) return;  // nothing at all reaches the wire
  Bytes bytes = ModelUtf8(units);
  bytes.push_back(0);
  // Each NUL unit ends a terminated string, so the text reads back in pieces.
  std::size_t begin = 0;
  // The loop runs one step past the last unit so that the piece after the last NUL counts too. The
  // units a, b, NUL, c give the pieces "ab" and "c", for the bytes 61 62 00 63 00.
  for (std::size_t i = 0; i <= units.size(); ++i) {
    if (i == units.size() || units[i] == 0) {
      // The readers go in first with no bytes; the bytes of the whole string follow once, without
      // a reader.
      model.Save({}, Text(units.substr(begin, i - begin), how));
      begin = i + 1;
    }
  }
  model.Save(bytes, nullptr);
}

HRESULT SaveBlock(ISTSLV3* tslv, WriterModel& model, Bytes bytes) {
  BYTE none = 0;  // a block of no bytes still needs a pointer
  const HRESULT hr =
      tslv->saveBlock(bytes.empty() ? &none : bytes.data(), static_cast<ULONG>(bytes.size()));
  // An empty block puts nothing on the wire, so there is nothing to load back.
  ReadBack read_back = bytes.empty() ? nullptr : Block(bytes);
  model.Save(bytes, std::move(read_back));
  return hr;
}

// Each command goes to the component and to the model alike, so the two can be compared at any
// point; at the end the model's records drive the reading.
void Run(FuzzInput& in) {
  Instance tslv;
  WriterModel model;
  FUZZ_CHECK(tslv->initWrite() == S_OK, "initWrite failed");
  for (int command = 0; command < 512 && !in.empty(); ++command) {
    // The low five bits choose the command and the top bit the other way of reading back. 0x87 is
    // command 7, saveLong, read back through a VARIANT.
    const std::uint8_t op = in.Byte();
    const bool alternative = (op & 0x80) != 0;
    HRESULT hr = S_OK;
    switch (op & 0x1F) {
      case 0: {
        // Bit 0 asks for the default schema, bit 1 for a type of two bytes; otherwise the upper
        // six bits are the type. 0x15 gives type 5 with the default schema.
        const std::uint8_t flags = in.Byte();
        const auto type = static_cast<USHORT>(flags & 2 ? in.Number(2) : flags >> 2);
        const auto schema = static_cast<USHORT>(flags & 1 ? kModelDefaultSchema : in.Number(2));
        hr = tslv->startRecord(type, schema);
        model.Start(type, schema);
        break;
      }
      case 1:
        hr = tslv->endRecord();
        model.End();
        break;
      case 2:
      case 3: {
        const auto value = static_cast<BYTE>(in.Byte());
        // Both saves put the same single byte on the wire; only the load that reads it back
        // differs.
        hr = (op & 0x1F) == 2 ? tslv->saveByte(value) : tslv->saveChar(value);
        model.Save({value}, (op & 0x1F) == 2 ? Typed("loadByte", &ISTSLV3::loadByte, value, VT_UI1,
                                                     &VARIANT::bVal, alternative)
                                             : Typed("loadChar", &ISTSLV3::loadChar, value, VT_UI1,
                                                     &VARIANT::bVal, alternative));
        break;
      }
      case 4: {
        const auto value = static_cast<CHAR>(in.Byte());
        hr = tslv->saveSChar(value);
        model.Save(
            {static_cast<std::uint8_t>(value)},
            Typed("loadSChar", &ISTSLV3::loadSChar, value, VT_I1, &VARIANT::cVal, alternative));
        break;
      }
      case 5: {
        const auto value = static_cast<SHORT>(in.Number(2));
        hr = tslv->saveShort(value);
        Bytes bytes;
        // Two's complement, high byte first: -2 travels as FF FE.
        PutNumber(bytes, static_cast<USHORT>(value), 2);
        model.Save(bytes, Typed("loadShort", &ISTSLV3::loadShort, value, VT_I2, &VARIANT::iVal,
                                alternative));
        break;
      }
      case 6: {
        const auto value = static_cast<USHORT>(in.Number(2));
        hr = tslv->saveUShort(value);
        Bytes bytes;
        PutNumber(bytes, value, 2);
        model.Save(bytes, Typed("loadUShort", &ISTSLV3::loadUShort, value, VT_UI2, &VARIANT::uiVal,
                                alternative));
        break;
      }
      case 7: {
        const auto value = static_cast<LONG>(in.Number(4));
        hr = tslv->saveLong(value);
        Bytes bytes;
        PutNumber(bytes, static_cast<ULONG>(value), 4);
        model.Save(bytes, Typed("loadLong", &ISTSLV3::loadLong, value, VT_I4, &VARIANT::lVal,
                                alternative));
        break;
      }
      case 8: {
        const auto value = static_cast<ULONG>(in.Number(4));
        hr = tslv->saveULong(value);
        Bytes bytes;
        PutNumber(bytes, value, 4);
        model.Save(bytes, Typed("loadULong", &ISTSLV3::loadULong, value, VT_UI4, &VARIANT::ulVal,
                                alternative));
        break;
      }
      case 9: {
        // The double is drawn as bits, so NaNs, infinities and denormals turn up as well, and the
        // model needs no conversion of its own.
        const std::uint64_t bits = in.Number(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        hr = tslv->saveDouble(value);
        Bytes bytes;
        PutNumber(bytes, bits, 8);
        model.Save(bytes, Double(bits, alternative));
        break;
      }
      case 10: {
        const auto value = static_cast<SHORT>(in.Number(2));
        hr = tslv->save16_8(value);
        Bytes bytes;
        PutCompact16(bytes, value);
        // 200 travels as 80 C8 and -5 as 00, which reads back as 0. The compact loads are checked
        // through their own method only, so the last argument is false.
        model.Save(bytes,
                   Typed("load8_16", &ISTSLV3::load8_16, static_cast<USHORT>(CompactValue(value)),
                         VT_UI2, &VARIANT::uiVal, false));
        break;
      }
      case 11:
      case 13: {
        const auto value = static_cast<LONG>(in.Number(4));
        Bytes bytes;
        // Both commands share this form, up to 7F FF in two bytes and from 80 00 80 00 in four;
        // they differ in whether the load gives an unsigned or a signed number.
        PutCompact32(bytes, value);
        if ((op & 0x1F) == 11) {
          hr = tslv->save32_16(value);
          model.Save(bytes, Typed("load16_32", &ISTSLV3::load16_32,
                                  static_cast<ULONG>(CompactValue(value)), VT_UI4, &VARIANT::ulVal,
                                  false));
        } else {
          hr = tslv->saveTwip(value);
          model.Save(bytes,
                     Typed("loadTwip", &ISTSLV3::loadTwip, static_cast<LONG>(CompactValue(value)),
                           VT_I4, &VARIANT::lVal, false));
        }
        break;
      }
      case 12: {
        const auto value = static_cast<INT>(in.Number(4));
        hr = tslv->saveEnum(value);
        // Only the low 16 bits travel, as a signed number.
        const auto low = static_cast<SHORT>(static_cast<USHORT>(static_cast<unsigned>(value)));
        Bytes bytes;
        PutCompact16(bytes, low);
        // 65541 reads back as 5, while 32768 is negative once cut to 16 bits and reads back as 0.
        model.Save(bytes, Typed("loadEnum", &ISTSLV3::loadEnum, static_cast<INT>(CompactValue(low)),
                                VT_I4, &VARIANT::intVal, false));
        break;
      }
      case 14:
      case 15: {
        // Drawn in statements of their own, because C++ leaves the order of evaluating function
        // arguments open and an input must replay the same way.
        const auto x = static_cast<LONG>(in.Number(4));
        const auto y = static_cast<LONG>(in.Number(4));
        const bool size = (op & 0x1F) == 15;
        hr = size ? tslv->saveTwipSize(x, y) : tslv->saveTwipPoint(x, y);
        Bytes bytes;
        PutCompact32(bytes, x);
        PutCompact32(bytes, y);
        model.Save(bytes, Points(size ? "loadTwipSize" : "loadTwipPoint", size, CompactValue(x),
                                 CompactValue(y)));
        break;
      }
      case 16: {
        LONG edge[4];  // top, bottom, left, right
        for (LONG& e : edge) e = static_cast<LONG>(in.Number(4));
        hr = tslv->saveTwipRect(edge[0], edge[1], edge[2], edge[3]);
        Bytes bytes;
        for (int i : {2, 0, 3, 1}) PutCompact32(bytes, edge[i]);  // left, top, right, bottom
        model.Save(bytes, Rect(CompactValue(edge[0]), CompactValue(edge[1]), CompactValue(edge[2]),
                               CompactValue(edge[3])));
        break;
      }
      case 17:
        // Without the top bit the string is read by loadBSTR; with it, bit 5 chooses between the
        // VARIANT (0x91) and the sink (0xB1).
        SaveBstr(tslv.get(), model, in, alternative ? 1 + (op >> 5 & 1) : 0);
        break;
      case 18:
      case 19:
      case 20:
        // The result is checked inside, since a refused DATE is a correct outcome there; `hr`
        // stays S_OK for the check after the switch.
        SaveDate(tslv.get(), model, static_cast<DatePart>((op & 0x1F) - 18), TakeDate(in),
                 alternative);
        break;
      case 21: {
        const std::span<const std::uint8_t> block = in.Bytes(in.Byte());
        hr = SaveBlock(tslv.get(), model, Bytes(block.begin(), block.end()));
        break;
      }
      case 22:
        // Asking midway also shows that getWriteBuf leaves the writer able to go on, open records
        // included.
        CheckBuffer(tslv.get(), model.output());
        break;
      case 23:
        hr = tslv->initWrite();
        model.Restart();
        break;
      case 24: {
        // A run of one byte, up to 65535 long: records of every length width.
        const auto count = static_cast<std::size_t>(in.Number(2));
        hr = SaveBlock(tslv.get(), model, Bytes(count, in.Byte()));
        break;
      }
      default:
        // Codes 25 to 31 end a record too, so eight of the 32 codes do, and nested records get
        // closed often enough to reach the output.
        hr = tslv->endRecord();
        model.End();
        break;
    }
    FUZZ_CHECK(hr == S_OK, "command " << (op & 0x1F) << " gave " << Hex(hr));
  }

  // Records still open at this point are missing from both sides, and are not read back either.
  CheckBuffer(tslv.get(), model.output());

  // Every record and value back, in order, from a copy of the buffer.
  Bytes copy = model.output();
  // An empty vector may have a null data pointer, so some other non-null address goes with the
  // size 0.
  const HRESULT hr = tslv->initRead(copy.empty() ? reinterpret_cast<BYTE*>(&copy) : copy.data(),
                                    static_cast<ULONG>(copy.size()));
  FUZZ_CHECK(hr == S_OK, "initRead gave " << Hex(hr));
  // Calls itself for nested records, which is why it is a std::function with a name to capture.
  std::function<void(const Record&, bool)> read = [&](const Record& record, bool top) {
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_TRUE;
    // A top-level record begins with loadHeader; a nested one is part of its parent's body, and
    // its header is read with readHeader.
    const HRESULT got = top ? tslv->loadHeader(&hdr, &end) : tslv->readHeader(&hdr, &end);
    // The header's length follows from its fields: 2 bytes for a small type, the default schema
    // and an empty body, up to 10 with every field present.
    const std::size_t header =
        ModelHeader(record.type, record.schema, static_cast<std::uint32_t>(record.body.size()))
            .size();
    FUZZ_CHECK(got == S_OK && end == VARIANT_FALSE && hdr.recordType == record.type &&
                   hdr.schema == record.schema && hdr.byteValueLength == record.body.size() &&
                   hdr.headerLength == header,
               "header read " << Hex(got) << " end " << end << ": type " << hdr.recordType
                              << " schema " << hdr.schema << " length " << hdr.byteValueLength
                              << " header " << hdr.headerLength << "; saved type " << record.type
                              << " schema " << record.schema << " length " << record.body.size()
                              << " header " << header);
    for (const Item& item : record.items) {
      if (item.value) {
        item.value(tslv.get());
      } else {
        read(*item.record, false);
      }
    }
    // By now each value and nested record has been loaded, so the count of the outer record must
    // have come down to exactly 0.
    if (top) {
      ULONG unread = 1;
      tslv->UnreadBytesForCurRec(&unread);
      FUZZ_CHECK(unread == 0, unread << " bytes of a record left unread");
    }
  };
  for (const auto& record : model.records()) read(*record, true);
  // Starts with nonzero fields, so that the check below proves loadHeader clears type and length
  // at the end of the data, where it answers S_OK with the end flag set.
  TSLVHeaderDataTag hdr{1, 1, 1, 1};
  VARIANT_BOOL end = VARIANT_FALSE;
  const HRESULT last = tslv->loadHeader(&hdr, &end);
  FUZZ_CHECK(last == S_OK && end == VARIANT_TRUE && hdr.recordType == 0 && hdr.byteValueLength == 0,
             "the data does not end after the last record: " << Hex(last) << " end " << end);
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tslv::fuzz::CurrentInput current(data, size);
  tslv::fuzz::FuzzInput in(data, size);
  // The instance and the model are local to Run, so no input's outcome depends on the one before
  // it.
  tslv::fuzz::Run(in);
  return 0;
}
