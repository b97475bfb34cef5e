// The record layer's hot paths against plain loops over the same bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/coding.h>
#include <tslv/com.hpp>

#include "ratio_reporter.h"

namespace {

// The count also settles the header's size: 65536 longs of 4 bytes are 262144 bytes, too many for
// a two-byte length, so a four-byte one follows the two-byte header word. BM_LoadLong_Baseline
// skips a fixed 6 bytes on that ground; with 16383 values or fewer the skip would be wrong.
constexpr int kValues = 1 << 16;

std::vector<BYTE> Finished(ISTSLV3* tslv) {
  BYTE* buffer = nullptr;
  ULONG size = 0;
  tslv->getWriteBuf(&buffer, &size);
  std::vector<BYTE> bytes(buffer, buffer + size);
  // The bytes are copied out first, since the buffer is the caller's to free, and with
  // CoTaskMemFree.
  CoTaskMemFree(buffer);
  return bytes;
}

// One record holding kValues longs.
std::vector<BYTE> LongsRecord() {
  tslv::Instance tslv = tslv::create_instance();
  tslv->initWrite();
  tslv->startRecord(5, tslv::wire::kDefaultSchema);
  // The unsigned multiplier makes the product wrap modulo 2^32 rather than overflow a signed int:
  // i = 2 gives 1013904226.
  for (int i = 0; i < kValues; ++i) tslv->saveLong(i * 2654435761u);
  tslv->endRecord();
  std::vector<BYTE> bytes = Finished(tslv.get());
  return bytes;
}

void BM_LoadLong(benchmark::State& state) {
  std::vector<BYTE> bytes = LongsRecord();
  tslv::Instance tslv = tslv::create_instance();
  tslv->initRead(bytes.data(), static_cast<ULONG>(bytes.size()));
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  for (auto _ : state) {
    tslv->reset();
    tslv->loadHeader(&hdr, &end);
    LONG value = 0;
    for (int i = 0; i < kValues; ++i) {
      tslv->loadLong(&value, &end);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_LoadLong);

void BM_LoadLong_Baseline(benchmark::State& state) {
  std::vector<BYTE> bytes = LongsRecord();
  for (auto _ : state) {
    const BYTE* p = bytes.data() + 6;  // past the header
    for (int i = 0; i < kValues; ++i, p += 4) {
      LONG value = static_cast<LONG>(tslv::wire::DecodeFixed32(p));
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
// RatioReporter pairs the two by name, so a benchmark renamed without its _Baseline twin drops out
// of the ratio table with no message.
BENCHMARK(BM_LoadLong_Baseline);

void BM_SaveLong(benchmark::State& state) {
  tslv::Instance tslv = tslv::create_instance();
  for (auto _ : state) {
    tslv->initWrite();
    tslv->startRecord(5, tslv::wire::kDefaultSchema);
    for (int i = 0; i < kValues; ++i) tslv->saveLong(i);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_SaveLong);

void BM_SaveLong_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    // Nothing is reserved and the vector starts empty in each iteration, so the cost of its growth
    // is part of the baseline.
    std::vector<BYTE> out;
    for (int i = 0; i < kValues; ++i) {
      BYTE b[4];
      tslv::wire::EncodeFixed32(b, static_cast<ULONG>(i));
      out.insert(out.end(), b, b + 4);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_SaveLong_Baseline);

// n small records of 7 bytes: a one-word header and a long.
std::vector<BYTE> SmallRecords(int64_t n) {
  std::vector<BYTE> bytes;
  bytes.reserve(static_cast<size_t>(n) * 7);
  for (int64_t i = 0; i < n; ++i) {
    // The top two bits of 0x40 give a length field of one byte; then come type 5, length 4 and the
    // long, high byte first. Only the low byte of i is kept, so the values repeat after 256
    // records.
    const BYTE record[7] = {0x40, 0x05, 0x04, 0, 0, 0, static_cast<BYTE>(i)};
    bytes.insert(bytes.end(), record, record + 7);
  }
  return bytes;
}

void BM_WalkRecords(benchmark::State& state) {
  std::vector<BYTE> bytes = SmallRecords(state.range(0));
  tslv::Instance tslv = tslv::create_instance();
  tslv->initRead(bytes.data(), static_cast<ULONG>(bytes.size()));
  TSLVHeaderDataTag hdr{};
  for (auto _ : state) {
    tslv->reset();
    // Set back for each pass: left true from the last one, it would end the loop below before its
    // first call.
    VARIANT_BOOL end = VARIANT_FALSE;
    while (end == VARIANT_FALSE) tslv->loadHeader(&hdr, &end);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkRecords)->Arg(250000)->Arg(500000)->Arg(1000000)->Complexity(benchmark::oN);

// The same walk over the bytes in memory: header word, length field, skip.
void BM_WalkRecords_Baseline(benchmark::State& state) {
  std::vector<BYTE> bytes = SmallRecords(state.range(0));
  for (auto _ : state) {
    size_t pos = 0;
    int64_t records = 0;
    while (pos + 2 <= bytes.size()) {
      USHORT word = tslv::wire::DecodeFixed16(&bytes[pos]);
      pos += 2;
      if (word & tslv::wire::header_word::kSchemaPresent) pos += 2;
      size_t length = 0;
      // For 40 05 04 the word is 0x4005 and the shift leaves 1, so one length byte is read: pos
      // goes from 0 to 2 to 3, and the 4 value bytes take it to 7, the next record. Width 0 has no
      // length field, and length stays 0.
      switch (word >> tslv::wire::header_word::kLengthWidthShift) {
        case 1:
          length = bytes[pos];
          pos += 1;
          break;
        case 2:
          length = tslv::wire::DecodeFixed16(&bytes[pos]);
          pos += 2;
          break;
        case 3:
          length = tslv::wire::DecodeFixed32(&bytes[pos]);
          pos += 4;
          break;
        default:
          break;
      }
      pos += length;
      ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkRecords_Baseline)->Arg(250000)->Arg(500000)->Arg(1000000);

// Top-level records, each a chain of `depth` nested records around a long.
void BM_WriteNested(benchmark::State& state) {
  const int64_t records = state.range(0);
  const int depth = static_cast<int>(state.range(1));
  tslv::Instance tslv = tslv::create_instance();
  for (auto _ : state) {
    tslv->initWrite();
    for (int64_t r = 0; r < records; ++r) {
      for (int d = 0; d < depth; ++d)
        tslv->startRecord(static_cast<USHORT>(d + 1), tslv::wire::kDefaultSchema);
      tslv->saveLong(static_cast<LONG>(r));
      // Every record opened for r is closed again here, so the next r starts at the top level and
      // not one chain deeper.
      for (int d = 0; d < depth; ++d) tslv->endRecord();
    }
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.SetComplexityN(records);
}

// The same bytes appended to a vector, each level's header in front of its body.
void BM_WriteNested_Baseline(benchmark::State& state) {
  const int64_t records = state.range(0);
  const int depth = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::vector<BYTE> out;
    for (int64_t r = 0; r < records; ++r) {
      std::vector<BYTE> body(4);
      tslv::wire::EncodeFixed32(body.data(), static_cast<ULONG>(r));
      // Built from the inside out, so type 1 ends up outermost. Each level adds 3 bytes: at depth
      // 16 the last length written is 4 + 15 * 3 = 49. The single length byte holds up to depth
      // 84, where it is 253.
      for (int d = depth; d >= 1; --d) {
        std::vector<BYTE> record = {static_cast<BYTE>(0x40), static_cast<BYTE>(d),
                                    static_cast<BYTE>(body.size())};
        record.insert(record.end(), body.begin(), body.end());
        body.swap(record);
      }
      out.insert(out.end(), body.begin(), body.end());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * records);
}

void NestedArgs(benchmark::internal::Benchmark* b) {
  for (int depth : {1, 4, 16}) {
    // The order matters: records is read as range(0) and depth as range(1). Both benchmarks take
    // the same list, so that each run finds a baseline with the same arguments.
    for (int records : {25000, 50000, 100000}) b->Args({records, depth});
  }
}
BENCHMARK(BM_WriteNested)->Apply(NestedArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNested_Baseline)->Apply(NestedArgs)->Unit(benchmark::kMillisecond);

}  // namespace

TSLV_BENCHMARK_MAIN();
