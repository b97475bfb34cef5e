// The C++ layer against the raw interface calls it makes, over the same
// bytes: each row's baseline is the same work written with the interfaces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/tslv.hpp>

#include "ratio_reporter.h"

namespace {

constexpr int kValues = 1 << 16;

// One record holding kValues longs, as the raw writer makes it.
std::vector<std::uint8_t> LongsRecord() {
  tslv::Writer writer;
  {
    auto record = writer.record(5);
    for (int i = 0; i < kValues; ++i)
      record.write<std::int32_t>(static_cast<std::int32_t>(i * 2654435761u));
  }
  return writer.bytes();
}

// A raw instance reading `bytes` from its own copy, as a host starts.
tslv::Instance RawReader(std::vector<std::uint8_t>& bytes) {
  tslv::Instance tslv = tslv::create_instance();
  tslv->initRead(bytes.data(), static_cast<ULONG>(bytes.size()));
  return tslv;
}

void BM_ReadLong(benchmark::State& state) {
  std::vector<std::uint8_t> bytes = LongsRecord();
  tslv::Reader reader(bytes);
  std::int64_t sum = 0;
  for (auto _ : state) {
    // A reader per pass: the data is read once.
    tslv::Reader pass(bytes);
    std::optional<tslv::Record> record = pass.next();
    for (int i = 0; i < kValues; ++i) sum += record->read<std::int32_t>();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ReadLong);

void BM_ReadLong_Baseline(benchmark::State& state) {
  std::vector<std::uint8_t> bytes = LongsRecord();
  tslv::Instance tslv = RawReader(bytes);
  std::int64_t sum = 0;
  for (auto _ : state) {
    tslv->reset();
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    tslv->loadHeader(&hdr, &end);
    for (int i = 0; i < kValues; ++i) {
      LONG value = 0;
      if (FAILED(tslv->loadLong(&value, &end)) || end) state.SkipWithError("load failed");
      sum += value;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ReadLong_Baseline);

}  // namespace

TSLV_BENCHMARK_MAIN();
namespace {
void BM_RawOverMemoryInput(benchmark::State& state) {
  std::vector<std::uint8_t> bytes = LongsRecord();
  tslv::Instance tslv = tslv::create_instance();
  IStream* s = tslv::detail::MemoryInput::Create(bytes.data(), bytes.size());
  tslv->init(s);
  s->Release();
  std::int64_t sum = 0;
  for (auto _ : state) {
    tslv->reset();
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    tslv->loadHeader(&hdr, &end);
    for (int i = 0; i < kValues; ++i) {
      LONG value = 0;
      if (FAILED(tslv->loadLong(&value, &end)) || end) state.SkipWithError("load failed");
      sum += value;
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RawOverMemoryInput);
}  // namespace
