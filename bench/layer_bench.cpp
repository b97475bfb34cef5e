// The C++ layer of <tslv/tslv.hpp> against the interface calls it stands
// for: each row's baseline does the same work with the raw interfaces,
// over the same stream, in the same run. Each row also counts the heap
// allocations its loop makes per item; the layer adds none per value.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/format.h>
#include <tslv/com.hpp>
#include <tslv/tslv.hpp>

#include "allocation_count.h"
#include "ratio_reporter.h"

// Structs mapped with TSLV_RECORD, at namespace scope in their own namespace.
namespace shop {
struct Line {
  std::int32_t sku = 0;
  std::uint16_t quantity = 0;
};
// The number and the field order are the layout that the hand-written baselines repeat: type 11,
// sku before quantity. Change them here and BM_ReadMapped_Baseline and BM_WriteMapped_Baseline
// have to change too.
TSLV_RECORD(Line, 11, sku, quantity);
struct Order {
  std::int32_t id = 0;
  double price = 0;
  std::string name;
  std::chrono::sys_days day;
  // In the hand-written baselines each line is a nested record of type 11, placed after the four
  // plain values of its order.
  std::vector<Line> lines;
};
TSLV_RECORD(Order, 10, id, price, name, day, lines);
}  // namespace shop

namespace {

// Reports the allocations of the timed loop per item.
class AllocationCount {
 public:
  // Takes the count at construction, so an instance is declared after the setup and just before
  // the timed loop; anything allocated earlier stays out of the result.
  AllocationCount() : start_(AllocationsSoFar()) {}
  // Call once, after the loop has ended. The difference covers every iteration and the whole
  // process, so 20 allocations in 10 iterations of 65536 values come out as 20 / 655360, about
  // 0.00003 per item.
  void Report(benchmark::State& state, std::int64_t items_per_iteration) const {
    const double items = static_cast<double>(state.iterations() * items_per_iteration);
    // With no items to divide by, the divisor becomes 1, so the counter stays a finite number.
    state.counters["allocs_per_item"] =
        static_cast<double>(AllocationsSoFar() - start_) / (items > 0 ? items : 1);
    state.SetItemsProcessed(state.iterations() * items_per_iteration);
  }

 private:
  std::int64_t start_;
};

// A raw instance reading `bytes` through the stream the layer's reader uses.
tslv::Instance RawReader(const std::vector<std::uint8_t>& bytes) {
  tslv::Instance tslv = tslv::create_instance();
  // adopt takes over the reference that Create hands out. It is dropped when this function
  // returns, so the instance needs a hold of its own on the stream from init onwards.
  const auto stream =
      tslv::ComPtr<IStream>::adopt(tslv::detail::MemoryInput::Create(bytes.data(), bytes.size()));
  tslv->init(stream.get());
  return tslv;
}

// The values of the one record in `bytes`, `items` of them, each read
// with `read` from the layer's record, or with `load` from the raw
// instance; the sums keep the reads from being left out. Out of line, so
// that a profiler can count the loops alone.
template <typename Read>
[[gnu::noinline]] void LayerValues(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                                   int items, Read read) {
  std::int64_t sum = 0;
  AllocationCount allocations;
  for (auto _ : state) {
    // A new reader for every pass, as the baseline makes a new instance: its setup is timed, and
    // its allocations are spread over the items of the pass.
    tslv::Reader reader(bytes);
    // The result of next() is dereferenced unchecked, so `bytes` must hold at least one record,
    // and that record at least `items` values.
    const tslv::Record record = *reader.next();
    for (int i = 0; i < items; ++i) sum += read(record);
  }
  benchmark::DoNotOptimize(sum);
  allocations.Report(state, items);
}

// The raw twin of LayerValues. `load` has the shape of LoadLong: it stores one value widened to 64
// bits, sets the end flag, and returns the HRESULT.
template <typename Load>
[[gnu::noinline]] void RawValues(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                                 int items, Load load) {
  std::int64_t sum = 0;
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Instance tslv = RawReader(bytes);
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    tslv->loadHeader(&hdr, &end);
    for (int i = 0; i < items; ++i) {
      std::int64_t value = 0;
      // Running out of data is reported through `end` and not only through the HRESULT, so both
      // are tested; a record with fewer than `items` values counts as a failure.
      if (FAILED(load(tslv.get(), &value, &end)) || end) state.SkipWithError("load failed");
      sum += value;
    }
  }
  benchmark::DoNotOptimize(sum);
  allocations.Report(state, items);
}

// The records of `bytes`, one after the other, each read with `read` or
// with `load` after its header.
template <typename Read>
[[gnu::noinline]] void LayerRecords(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                                    int items, Read read) {
  std::int64_t sum = 0;
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Reader reader(bytes);
    // The data alone decides how many records are walked. `items` only scales the report, so the
    // caller has to pass a number that fits what `bytes` holds.
    for (const tslv::Record& record : reader.records()) sum += read(record);
  }
  benchmark::DoNotOptimize(sum);
  allocations.Report(state, items);
}

// The raw twin of LayerRecords. `load` also gets the header just loaded, so a caller that wants
// only the record type needs no further call.
template <typename Load>
[[gnu::noinline]] void RawRecords(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                                  int items, Load load) {
  std::int64_t sum = 0;
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Instance tslv = RawReader(bytes);
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    for (;;) {
      if (FAILED(tslv->loadHeader(&hdr, &end))) state.SkipWithError("load failed");
      // The end flag is the normal way out, and is tested before `load`, since at the end there is
      // no record behind the header.
      if (end) break;
      // Zeroed for each record because LoadNestedLong adds to the value instead of setting it.
      std::int64_t value = 0;
      if (FAILED(load(tslv.get(), hdr, &value, &end))) state.SkipWithError("load failed");
      sum += value;
    }
  }
  benchmark::DoNotOptimize(sum);
  allocations.Report(state, items);
}

constexpr int kValues = 1 << 16;

std::vector<std::uint8_t> LongsRecord() {
  tslv::Writer writer;
  {
    // The inner block closes the record before bytes() is called; the scope object ends its record
    // when it is destroyed.
    auto record = writer.record(5);
    for (int i = 0; i < kValues; ++i) {
      // The product is taken in unsigned arithmetic, where it wraps instead of overflowing, and
      // then reinterpreted as signed: i = 1 gives -1640531535 and i = 2 gives 1013904226. The
      // values are thus spread over the whole range, with both signs.
      record.write(static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * 2654435761u));
    }
  }
  return writer.bytes();
}

// Fits loadLong to the signature RawValues expects. The value is stored even when the call fails,
// so the caller goes by the HRESULT and the end flag.
HRESULT LoadLong(ISTSLV3* tslv, std::int64_t* value, VARIANT_BOOL* end) {
  LONG v = 0;
  const HRESULT hr = tslv->loadLong(&v, end);
  *value = v;
  return hr;
}

// LongsRecord() is evaluated as an argument, before the helper takes its first count, so building
// the data is neither timed nor counted.
void BM_ReadLong(benchmark::State& state) {
  LayerValues(state, LongsRecord(), kValues,
              [](const tslv::Record& r) { return r.read<std::int32_t>(); });
}
void BM_ReadLong_Baseline(benchmark::State& state) {
  RawValues(state, LongsRecord(), kValues, LoadLong);
}

// One read call fills the whole buffer, the span's length saying how many longs to take. The
// buffer is made before the count starts, so it does not show up as an allocation of the loop.
void BM_ReadLongSpan(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = LongsRecord();
  std::vector<std::int32_t> values(kValues);
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Reader reader(bytes);
    reader.next()->read(std::span<std::int32_t>(values));
    benchmark::DoNotOptimize(values.data());
  }
  allocations.Report(state, kValues);
}
// The same value-by-value loop as BM_ReadLong_Baseline, so this row sets one bulk read against
// 65536 single loads.
void BM_ReadLongSpan_Baseline(benchmark::State& state) {
  RawValues(state, LongsRecord(), kValues, LoadLong);
}

void BM_WriteLong(benchmark::State& state) {
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Writer writer;
    // Declared after the writer, so it is destroyed first and the record is closed while the
    // writer still exists. The finished bytes are not fetched, so that copy is outside the
    // measurement.
    auto record = writer.record(5);
    for (int i = 0; i < kValues; ++i) record.write(static_cast<std::int32_t>(i));
  }
  allocations.Report(state, kValues);
}

void BM_WriteLong_Baseline(benchmark::State& state) {
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Instance tslv = tslv::create_instance();
    tslv->initWrite();
    tslv->startRecord(5, tslv::wire::kDefaultSchema);
    for (int i = 0; i < kValues; ++i) {
      if (FAILED(tslv->saveLong(i))) state.SkipWithError("save failed");
    }
    // Done by hand here; in the layer's loop the record scope's destructor takes this place.
    tslv->endRecord();
  }
  allocations.Report(state, kValues);
}

// The 8/16 compact form, half of the values in each length.
std::vector<std::uint8_t> CompactRecord() {
  tslv::Writer writer;
  {
    auto record = writer.record(5);
    // The values run from 0 to 255 and start again, 256 times over the 65536 values.
    for (int i = 0; i < kValues; ++i) record.write_compact16(static_cast<std::uint16_t>(i % 256));
  }
  return writer.bytes();
}

void BM_ReadCompact16(benchmark::State& state) {
  LayerValues(state, CompactRecord(), kValues,
              [](const tslv::Record& r) { return r.read_compact16(); });
}
void BM_ReadCompact16_Baseline(benchmark::State& state) {
  RawValues(state, CompactRecord(), kValues,
            [](ISTSLV3* tslv, std::int64_t* value, VARIANT_BOOL* end) {
              USHORT v = 0;
              const HRESULT hr = tslv->load8_16(&v, end);
              *value = v;
              return hr;
            });
}

// Small records: a one-word header and a long each.
constexpr int kRecords = 1 << 16;

// Puts the bytes together directly, without a writer: seven per record, 458752 in all. Only the
// last byte differs between records, and it wraps, so record 256 equals record 0.
std::vector<std::uint8_t> SmallRecords() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < kRecords; ++i) {
    const std::uint8_t record[7] = {0x40, 0x05, 0x04, 0, 0, 0, static_cast<std::uint8_t>(i)};
    bytes.insert(bytes.end(), record, record + 7);
  }
  return bytes;
}

// Takes only the type and leaves each value unread, so the cost measured is that of getting from
// one header to the next.
void BM_WalkRecords(benchmark::State& state) {
  LayerRecords(state, SmallRecords(), kRecords, [](const tslv::Record& r) { return r.type(); });
}
void BM_WalkRecords_Baseline(benchmark::State& state) {
  // Makes no call on the instance; the long stays unread and the next loadHeader has to get past
  // it.
  RawRecords(state, SmallRecords(), kRecords,
             [](ISTSLV3*, const TSLVHeaderDataTag& hdr, std::int64_t* value, VARIANT_BOOL*) {
               *value = hdr.recordType;
               return S_OK;
             });
}

void BM_ReadRecords(benchmark::State& state) {
  LayerRecords(state, SmallRecords(), kRecords,
               [](const tslv::Record& r) { return r.read<std::int32_t>(); });
}
void BM_ReadRecords_Baseline(benchmark::State& state) {
  RawRecords(state, SmallRecords(), kRecords,
             [](ISTSLV3* tslv, const TSLVHeaderDataTag&, std::int64_t* value, VARIANT_BOOL* end) {
               return LoadLong(tslv, value, end);
             });
}

// Records of four nested records of a long each.
constexpr int kParents = 1 << 14;

// Each child scope closes before its next sibling opens, and the parent after its four children.
// The parent with i = 3 holds 3, 4, 5 and 6.
std::vector<std::uint8_t> NestedRecords() {
  tslv::Writer writer;
  for (int i = 0; i < kParents; ++i) {
    auto parent = writer.record(1);
    for (int k = 0; k < 4; ++k) {
      auto child = parent.record(2);
      child.write(i + k);
    }
  }
  return writer.bytes();
}

// The layer finds the end of each parent itself; `count_known` is its
// baseline's.
void BM_ReadNested(benchmark::State& state, bool /*count_known*/) {
  // Five items per parent, itself and its four children: 16384 * 5 = 81920 records a pass.
  LayerRecords(state, NestedRecords(), kParents * 5, [](const tslv::Record& parent) {
    std::int64_t sum = 0;
    for (const tslv::Record& child : parent.children()) sum += child.read<std::int32_t>();
    return sum;
  });
}
// Against two hosts of their own bookkeeping, each reading the nested
// headers in place: one that learns where its parent ends as the unread
// count, which goes on counting the parent's bytes through each nested
// header and value, and one that knows there are four children and looks
// at nothing.
HRESULT LoadNestedLong(ISTSLV3* tslv, std::int64_t* value, VARIANT_BOOL* end) {
  TSLVHeaderDataTag child{};
  std::int64_t v = 0;
  HRESULT hr = tslv->readHeader(&child, end);
  if (SUCCEEDED(hr) && !*end) hr = LoadLong(tslv, &v, end);
  // Turns an end met inside a child into a failure, because the callers' loops test only the
  // HRESULT and would otherwise go on with a cut-off parent.
  if (SUCCEEDED(hr) && *end) hr = E_FAIL;
  *value += v;
  return hr;
}
// Both variants do the same loads on the same bytes and differ only in how they know when to stop,
// so the gap between their times is the cost of asking for the unread count.
void BM_ReadNested_Baseline(benchmark::State& state, bool count_known) {
  RawRecords(state, NestedRecords(), kParents * 5,
             [=](ISTSLV3* tslv, const TSLVHeaderDataTag&, std::int64_t* value, VARIANT_BOOL* end) {
               if (count_known) {
                 for (int k = 0; k < 4; ++k) {
                   const HRESULT hr = LoadNestedLong(tslv, value, end);
                   if (FAILED(hr)) return hr;
                 }
                 return S_OK;
               }
               for (;;) {
                 ULONG unread = 0;
                 HRESULT hr = tslv->UnreadBytesForCurRec(&unread);
                 // The count is read as signed, so one that has gone below zero also ends the
                 // loop: 0xFFFFFFFC becomes -4. At a normal end the HRESULT returned is the
                 // success of the query itself.
                 if (FAILED(hr) || static_cast<LONG>(unread) <= 0) return hr;
                 hr = LoadNestedLong(tslv, value, end);
                 if (FAILED(hr)) return hr;
               }
             });
}
void BM_WriteNested(benchmark::State& state) {
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Writer writer;
    for (int i = 0; i < kParents; ++i) {
      auto parent = writer.record(1);
      for (int k = 0; k < 4; ++k) {
        // Opened through the parent and not through the writer, which is what nests it. It closes
        // at the end of each turn, before the next child opens.
        auto child = parent.record(2);
        child.write(i + k);
      }
    }
  }
  allocations.Report(state, kParents * 5);
}

void BM_WriteNested_Baseline(benchmark::State& state) {
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Instance tslv = tslv::create_instance();
    tslv->initWrite();
    for (int i = 0; i < kParents; ++i) {
      // The first failure stops the remaining calls for this parent, so a single test after the
      // closing endRecord covers all of them.
      HRESULT hr = tslv->startRecord(1, tslv::wire::kDefaultSchema);
      for (int k = 0; k < 4; ++k) {
        if (SUCCEEDED(hr)) hr = tslv->startRecord(2, tslv::wire::kDefaultSchema);
        if (SUCCEEDED(hr)) hr = tslv->saveLong(i + k);
        // Closes the innermost open record, here the child; the call after the loop closes the
        // parent. The calls have to pair up exactly as the scopes do in BM_WriteNested.
        if (SUCCEEDED(hr)) hr = tslv->endRecord();
      }
      if (SUCCEEDED(hr)) hr = tslv->endRecord();
      if (FAILED(hr)) state.SkipWithError("write failed");
    }
  }
  allocations.Report(state, kParents * 5);
}

// Strings of about `bytes` bytes of UTF-8, mixed scripts.
std::u16string TextOf(std::size_t bytes) {
  // The UTF-8 lengths in kPieceBytes go with these pieces by position. One round of all four is 16
  // bytes of UTF-8 but 5 + 2 + 1 + 2 = 10 UTF-16 units.
  static const char16_t* const kPieces[] = {u"tslv ", u"\u0416\u0438", u"\u4E2D", u"\U0001F600"};
  static const std::size_t kPieceBytes[] = {5, 4, 3, 4};
  std::u16string text;
  // Stops at the first piece that would go over the limit, so the text is never longer than asked
  // and no character is split. For 16 it is exactly one round, for 1024 it is 64 rounds or 640
  // units, and for 17 it is still 16 bytes.
  for (std::size_t used = 0, i = 0; used + kPieceBytes[i % 4] <= bytes;
       used += kPieceBytes[i % 4], ++i) {
    text += kPieces[i % 4];
  }
  return text;
}

constexpr int kStrings = 4096;

std::vector<std::uint8_t> StringsRecord(std::size_t bytes) {
  tslv::Writer writer;
  {
    auto record = writer.record(5);
    const std::u16string text = TextOf(bytes);
    for (int i = 0; i < kStrings; ++i) record.write_string(text);
  }
  return writer.bytes();
}

// Into a string the host reuses.
void BM_ReadString(benchmark::State& state, std::size_t bytes) {
  // Lives outside the loop and is captured by reference, so its capacity carries over from string
  // to string. It starts empty, so its first growth does count among the loop's allocations.
  std::u16string text;
  LayerValues(state, StringsRecord(bytes), kStrings, [&](const tslv::Record& r) {
    r.read_string(text);
    return static_cast<std::int64_t>(text.size());
  });
}
// The host's text from loadBSTR, into its own reused string.
void BM_ReadString_Baseline(benchmark::State& state, std::size_t bytes) {
  std::u16string text;
  RawValues(state, StringsRecord(bytes), kStrings,
            [&](ISTSLV3* tslv, std::int64_t* units, VARIANT_BOOL* end) {
              BSTR bstr = nullptr;
              const HRESULT hr = tslv->loadBSTR(&bstr, end);
              // Copies unit by unit, which converts OLECHAR to char16_t whatever type OLECHAR is.
              // A null BSTR has length 0 and leaves the text empty.
              text.assign(bstr, bstr + SysStringLen(bstr));
              // The caller owns the BSTR that loadBSTR hands out, so it is freed before returning,
              // on failure as well.
              SysFreeString(bstr);
              *units = static_cast<std::int64_t>(text.size());
              return hr;
            });
}

void BM_WriteString(benchmark::State& state, std::size_t bytes) {
  const std::u16string text = TextOf(bytes);
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Writer writer;
    auto record = writer.record(5);
    for (int i = 0; i < kStrings; ++i) record.write_string(text);
  }
  allocations.Report(state, kStrings);
}

// The host's text made a BSTR for saveBSTR.
void BM_WriteString_Baseline(benchmark::State& state, std::size_t bytes) {
  const std::u16string text = TextOf(bytes);
  // The conversion to OLECHAR is done once, before the timing. Only making the BSTR from these
  // units is part of the cost of each string.
  const std::vector<OLECHAR> units(text.begin(), text.end());
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Instance tslv = tslv::create_instance();
    tslv->initWrite();
    tslv->startRecord(5, tslv::wire::kDefaultSchema);
    for (int i = 0; i < kStrings; ++i) {
      BSTR bstr = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
      if (FAILED(tslv->saveBSTR(bstr))) state.SkipWithError("save failed");
      // Still the caller's after saveBSTR, so it is freed each turn, whether or not the save
      // succeeded.
      SysFreeString(bstr);
    }
    tslv->endRecord();
  }
  allocations.Report(state, kStrings);
}

std::vector<std::uint8_t> DateTimesRecord() {
  tslv::Writer writer;
  {
    auto record = writer.record(5);
    const std::chrono::sys_seconds start = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
    for (int i = 0; i < kStrings; ++i) {
      // A step of 7919 seconds, or 2:11:59, changes the date and the time of day together. The
      // last value lies 4095 * 7919 seconds after the start, about 375 days, and the product still
      // fits an int.
      record.write_date_time(start + std::chrono::seconds{i * 7919});
    }
  }
  return writer.bytes();
}

// Sums seconds since the epoch, while the baseline sums whole days with the time of day cut off.
// The two sums are not meant to agree; they only keep the reads in use.
void BM_ReadDateTime(benchmark::State& state) {
  LayerValues(state, DateTimesRecord(), kStrings,
              [](const tslv::Record& r) { return r.read_date_time().time_since_epoch().count(); });
}
void BM_ReadDateTime_Baseline(benchmark::State& state) {
  RawValues(state, DateTimesRecord(), kStrings,
            [](ISTSLV3* tslv, std::int64_t* value, VARIANT_BOOL* end) {
              DATE date = 0;
              const HRESULT hr = tslv->loadDateTime(&date, end);
              *value = static_cast<std::int64_t>(date);
              return hr;
            });
}

// Mapped structs, read and written whole, against the same reads and
// writes by hand with the layer: an order of four values and two lines.
constexpr int kOrders = 1000000;

// Depends on i alone, so the encoded bytes and the structs in memory describe the same orders. For
// i = 1000: price 250, name "order 200", 1000 days after the start, and lines {1000, 6} and
// {-1000, 1}.
shop::Order OrderOf(int i) {
  const std::chrono::sys_days start = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
  return {i,
          i * 0.25,
          "order " + std::to_string(100 + i % 900),
          start + std::chrono::days{i % 3650},
          {{i, static_cast<std::uint16_t>(i % 7)}, {-i, 1}}};
}

// Built on the first call and kept for the life of the program, so repeated runs share one copy.
// The benchmarks call it before they start counting, which keeps the million writes out of the
// figures.
const std::vector<std::uint8_t>& OrdersBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    tslv::Writer writer;
    for (int i = 0; i < kOrders; ++i) writer.write(OrderOf(i));
    return writer.bytes();
  }();
  return bytes;
}

const std::vector<shop::Order>& Orders() {
  static const std::vector<shop::Order> orders = [] {
    std::vector<shop::Order> all;
    // Sized in advance, so the orders are not moved again and again while the list grows.
    all.reserve(kOrders);
    for (int i = 0; i < kOrders; ++i) all.push_back(OrderOf(i));
    return all;
  }();
  return orders;
}

// Uses every field, so no part of a decoded order can be left out as unused. Both reading rows
// call it, so it adds the same work to each. For i = 1000 it gives 1000 + 250 + 9 + 21454 + 1006 -
// 999 = 22720.
std::int64_t SumOf(const shop::Order& order) {
  std::int64_t sum = order.id + static_cast<std::int64_t>(order.price) +
                     static_cast<std::int64_t>(order.name.size()) +
                     order.day.time_since_epoch().count();
  for (const shop::Line& line : order.lines) sum += line.sku + line.quantity;
  return sum;
}

void BM_ReadMapped(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = OrdersBytes();
  std::int64_t sum = 0;
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Reader reader(bytes);
    for (const shop::Order& order : reader.records<shop::Order>()) sum += SumOf(order);
  }
  benchmark::DoNotOptimize(sum);
  // Counted per order, not per field or line, so the allocations for an order's name and its list
  // of lines all fall on one item.
  allocations.Report(state, kOrders);
}
// The same struct filled by hand, each record of another type stepped over
// as records<T>() does.
void BM_ReadMapped_Baseline(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = OrdersBytes();
  std::int64_t sum = 0;
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Reader reader(bytes);
    for (const tslv::Record& record : reader.records()) {
      if (record.type() != 10 || record.schema() != tslv::kDefaultSchema) continue;
      // A new struct for every record, so the list of lines starts empty and grows afresh each
      // time.
      shop::Order order;
      order.id = record.read<std::int32_t>();
      order.price = record.read<double>();
      order.name = record.read_utf8();
      order.day = record.read_date();
      for (const tslv::Record& child : record.children()) {
        if (child.type() != 11 || child.schema() != tslv::kDefaultSchema) continue;
        // Values come out of a record in the order they were written, so sku has to be read before
        // quantity.
        const std::int32_t sku = child.read<std::int32_t>();
        order.lines.push_back({sku, child.read<std::uint16_t>()});
      }
      sum += SumOf(order);
    }
  }
  benchmark::DoNotOptimize(sum);
  allocations.Report(state, kOrders);
}

void BM_WriteMapped(benchmark::State& state) {
  const std::vector<shop::Order>& orders = Orders();
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Writer writer;
    // The orders already exist in memory, so only encoding them is timed.
    for (const shop::Order& order : orders) writer.write(order);
  }
  allocations.Report(state, kOrders);
}
void BM_WriteMapped_Baseline(benchmark::State& state) {
  const std::vector<shop::Order>& orders = Orders();
  AllocationCount allocations;
  for (auto _ : state) {
    tslv::Writer writer;
    for (const shop::Order& order : orders) {
      tslv::RecordScope record = writer.record(10);
      record.write(order.id);
      record.write(order.price);
      record.write_utf8(order.name);
      record.write_date(order.day);
      for (const shop::Line& line : order.lines) {
        // Closed at the end of each turn, and the order's own record at the end of the outer turn,
        // so the lines lie inside their order and the orders side by side.
        tslv::RecordScope child = record.record(11);
        child.write(line.sku);
        child.write(line.quantity);
      }
    }
  }
  allocations.Report(state, kOrders);
}

BENCHMARK(BM_ReadLong);
BENCHMARK(BM_ReadLong_Baseline);
BENCHMARK(BM_ReadLongSpan);
BENCHMARK(BM_ReadLongSpan_Baseline);
BENCHMARK(BM_WriteLong);
BENCHMARK(BM_WriteLong_Baseline);
BENCHMARK(BM_ReadCompact16);
BENCHMARK(BM_ReadCompact16_Baseline);
BENCHMARK(BM_WalkRecords);
BENCHMARK(BM_WalkRecords_Baseline);
BENCHMARK(BM_ReadRecords);
BENCHMARK(BM_ReadRecords_Baseline);
// The captured name becomes part of the row's name, so a row and its baseline must be given the
// same one. Both BM_ReadNested rows run identical code, one for each way the baseline finds the
// end.
BENCHMARK_CAPTURE(BM_ReadNested, by_unread_count, false);
BENCHMARK_CAPTURE(BM_ReadNested_Baseline, by_unread_count, false);
BENCHMARK_CAPTURE(BM_ReadNested, count_known, true);
BENCHMARK_CAPTURE(BM_ReadNested_Baseline, count_known, true);
BENCHMARK(BM_WriteNested);
BENCHMARK(BM_WriteNested_Baseline);
// The argument is the length of the text in UTF-8 bytes, not in UTF-16 units: 16 makes 10 units
// and 1024 makes 640.
BENCHMARK_CAPTURE(BM_ReadString, 16, 16);
BENCHMARK_CAPTURE(BM_ReadString_Baseline, 16, 16);
BENCHMARK_CAPTURE(BM_ReadString, 1KiB, 1024);
BENCHMARK_CAPTURE(BM_ReadString_Baseline, 1KiB, 1024);
BENCHMARK_CAPTURE(BM_WriteString, 16, 16);
BENCHMARK_CAPTURE(BM_WriteString_Baseline, 16, 16);
BENCHMARK_CAPTURE(BM_WriteString, 1KiB, 1024);
BENCHMARK_CAPTURE(BM_WriteString_Baseline, 1KiB, 1024);
BENCHMARK(BM_ReadDateTime);
BENCHMARK(BM_ReadDateTime_Baseline);
// One iteration goes through a million orders, so the times are shown in milliseconds; the unit
// changes the display and not the measurement.
BENCHMARK(BM_ReadMapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMapped_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMapped_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

TSLV_BENCHMARK_MAIN();
