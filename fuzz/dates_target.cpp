// Dates both ways. Any 0 to 8 bytes read as a date, a time and a date-time
// must give the DATE the calendar model says (where it follows the fields),
// and saving that DATE must give the model's bytes; any DATE saved, from
// the bits of any double or from a moment, must be refused exactly where the
// conversion refuses it, writing nothing, and otherwise read back as the
// model's moment.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include <tslv/tslv.h>

#include "fuzz/calendar_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/instance.h"
#include "fuzz/wire_model.h"

namespace tslv::fuzz {
namespace {

enum class Part { kDate, kTime, kDateTime };
const char* const kLoadNames[] = {"loadDate", "loadTime", "loadDateTime"};
const char* const kSaveNames[] = {"saveDate", "saveTime", "saveDateTime"};

std::size_t WireBytes(Part part) { return part == Part::kDateTime ? 8 : 4; }

HRESULT Load(ISTSLV3* tslv, Part part, DATE* date, VARIANT_BOOL* end) {
  switch (part) {
    case Part::kDate:
      return tslv->loadDate(date, end);
    case Part::kTime:
      return tslv->loadTime(date, end);
    default:
      return tslv->loadDateTime(date, end);
  }
}

// The bytes one save writes into a record of its own.
std::optional<Bytes> Save(ISTSLV3* tslv, Part part, DATE date, HRESULT* hr) {
  FUZZ_CHECK(tslv->initWrite() == S_OK && tslv->startRecord(1, kModelDefaultSchema) == S_OK,
             "no record");
  *hr = part == Part::kDate   ? tslv->saveDate(date)
        : part == Part::kTime ? tslv->saveTime(date)
                              : tslv->saveDateTime(date);
  FUZZ_CHECK(tslv->endRecord() == S_OK, "endRecord failed");
  BYTE* buffer = nullptr;
  ULONG size = 0;
  FUZZ_CHECK(tslv->getWriteBuf(&buffer, &size) == S_OK, "no buffer");
  const Bytes record(buffer, buffer + size);
  CoTaskMemFree(buffer);
  // The record's header is a word and, for a value area, one length byte.
  return Bytes(record.begin() + (record.size() > 2 ? 3 : 2), record.end());
}

std::optional<long double> ExpectedSeconds(Part part, std::int64_t day_number,
                                           std::int64_t seconds) {
  return LoadedSeconds(part != Part::kTime, part != Part::kDate, day_number, seconds);
}

// Saves a DATE and checks the bytes against the model: nothing and
// E_INVALIDARG where the conversion refuses it.
void CheckSave(ISTSLV3* tslv, Part part, DATE date) {
  bool tie = false;
  const std::optional<Moment> moment = MomentOfDate(date, &tie);
  if (tie) return;  // the rounding of the second cannot be told
  HRESULT hr = E_FAIL;
  const Bytes written = *Save(tslv, part, date, &hr);
  const char* name = kSaveNames[static_cast<int>(part)];
  if (!moment) {
    FUZZ_CHECK(hr == E_INVALIDARG && written.empty(),
               name << " of the refused DATE " << Decimal(date, 17, true) << " gave " << Hex(hr)
                    << " and wrote " << written.size() << " bytes");
    return;
  }
  Bytes expected;
  const std::int64_t day_number = DayNumberOfFields(FieldsOfDateDay(moment->day));
  if (part != Part::kTime) PutNumber(expected, static_cast<std::uint64_t>(day_number), 4);
  if (part != Part::kDate) PutNumber(expected, static_cast<std::uint64_t>(moment->second), 4);
  if (written != expected) {
    PrintHex("model", expected);
    PrintHex(name, written);
  }
  FUZZ_CHECK(hr == S_OK && written == expected, name << " of " << Decimal(date, 17, true)
                                                     << " gave " << Hex(hr) << " and other bytes");

  // And back: the moment, at the day the day number names.
  Bytes copy = written;
  FUZZ_CHECK(tslv->initRead(copy.data(), static_cast<ULONG>(copy.size())) == S_OK, "no data");
  DATE loaded = -1;
  VARIANT_BOOL end = VARIANT_TRUE;
  hr = Load(tslv, part, &loaded, &end);
  const std::optional<long double> seconds = ExpectedSeconds(part, day_number, moment->second);
  FUZZ_CHECK(hr == S_OK && end == VARIANT_FALSE && seconds &&
                 std::fabs(SecondsOfDate(loaded) - *seconds) < 1e-3L,
             (kLoadNames[static_cast<int>(part)])
                 << " of what " << name << " wrote gave " << Hex(hr) << " end " << end << ", "
                 << Decimal(loaded, 9, false));
}

// Loads a value from the bytes, which may be cut short, and checks the
// result, the end flag, the count and the DATE; then saves the DATE back.
void CheckLoad(ISTSLV3* tslv, Part part, const Bytes& bytes) {
  Bytes copy = bytes;
  FUZZ_CHECK(tslv->initRead(copy.empty() ? reinterpret_cast<BYTE*>(&copy) : copy.data(),
                            static_cast<ULONG>(copy.size())) == S_OK,
             "no data");
  DATE date = -1;
  VARIANT_BOOL end = VARIANT_FALSE;
  const HRESULT hr = Load(tslv, part, &date, &end);
  const char* name = kLoadNames[static_cast<int>(part)];
  const std::size_t needed = WireBytes(part);
  ULONG unread = 0;
  tslv->UnreadBytesForCurRec(&unread);
  const std::size_t consumed = std::min(bytes.size(), needed);
  FUZZ_CHECK(hr == S_OK && end == (bytes.size() < needed ? VARIANT_TRUE : VARIANT_FALSE) &&
                 unread == static_cast<ULONG>(0 - consumed),
             name << " over " << bytes.size() << " bytes gave " << Hex(hr) << " end " << end
                  << ", the count down by " << 0u - unread);
  FUZZ_CHECK(std::isfinite(date), name << " gave " << date);
  // A number cut short is the bytes that arrived, the missing ones as zero.
  const auto first = static_cast<std::int32_t>(GetNumber(bytes, 4));
  const auto second = static_cast<std::int32_t>(
      GetNumber(bytes.size() > 4 ? std::span<const std::uint8_t>(bytes).subspan(4)
                                 : std::span<const std::uint8_t>(),
                4));
  const std::int64_t day_number = first;
  const std::int64_t seconds = part == Part::kTime ? first : second;
  const std::optional<long double> expected = ExpectedSeconds(part, day_number, seconds);
  if (!expected) return;  // fields the model does not follow
  FUZZ_CHECK(std::fabs(SecondsOfDate(date) - *expected) < 1e-3L,
             name << " gave " << Decimal(date, 9, false) << ", "
                  << Decimal(SecondsOfDate(date), 3, false) << " s where the model has "
                  << Decimal(*expected, 3, false) << " s");
  CheckSave(tslv, part, date);
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  Instance tslv;
  const std::uint8_t mode = in.Byte();
  switch (mode % 3) {
    case 0: {
      // Up to 8 bytes on the wire, read every way.
      const std::span<const std::uint8_t> wire = in.Bytes(8);
      const Bytes bytes(wire.begin(), wire.end());
      for (Part part : {Part::kDate, Part::kTime, Part::kDateTime})
        CheckLoad(tslv.get(), part, bytes);
      break;
    }
    case 1: {
      // The bits of any double, saved every way.
      const std::uint64_t bits = in.Number(8);
      double date;
      std::memcpy(&date, &bits, sizeof date);
      for (Part part : {Part::kDate, Part::kTime, Part::kDateTime})
        CheckSave(tslv.get(), part, date);
      break;
    }
    default: {
      // A moment: any 32-bit day and a second of it.
      const auto day = static_cast<std::int64_t>(static_cast<std::int32_t>(in.Number(4)));
      const auto second = static_cast<std::int64_t>(in.Number(3) % 86400);
      const auto date = static_cast<double>(DateOfSeconds(day * 86400 + second));
      for (Part part : {Part::kDate, Part::kTime, Part::kDateTime})
        CheckSave(tslv.get(), part, date);
      break;
    }
  }
  return 0;
}
