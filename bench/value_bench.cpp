// Strings and date-times through the component. The string figures are
// also given as x_baseline: the time of one load or save over the time a
// plain UTF-8 to UTF-16 loop takes for the same bytes, both measured in this
// process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/format.h>
#include <tslv/com.hpp>

#include "plain_loops.h"
#include "text_samples.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds the baseline takes for these bytes: the best of several runs.
double BaselineNanos(const std::vector<BYTE>& utf8) {
  // One unit per byte is enough, as no character takes more UTF-16 units than UTF-8 bytes: an
  // emoji is 4 bytes and 2 units.
  std::vector<char16_t> out(utf8.size() + 1);
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    size_t rounds = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
      // The clock is read once per 64 conversions, so its own cost hardly shows in the time of a
      // short text.
      for (int k = 0; k < 64; ++k) {
        // Together with ClobberMemory this makes the compiler treat the input as changed and the
        // output as read, so it can't convert once and reuse the result.
        benchmark::DoNotOptimize(utf8.data());
        benchmark::DoNotOptimize(plain::Utf8ToUtf16(utf8.data(), utf8.size(), out.data()));
        benchmark::ClobberMemory();
      }
      rounds += 64;
      now = Clock::now();
    } while (now - start < std::chrono::milliseconds(20));
    best = std::min(best, std::chrono::duration<double, std::nano>(now - start).count() /
                              static_cast<double>(rounds));
  }
  return best;
}

// Reports the run's time per operation over the baseline's.
class RatioTimer {
 public:
  explicit RatioTimer(double baseline_nanos) : baseline_(baseline_nanos) {}
  void Report(benchmark::State& state) const {
    // The time runs from the timer's construction, so it has to be built right before the loop and
    // reported right after it. The floor of 1 keeps the divisor from being zero.
    const double nanos =
        std::chrono::duration<double, std::nano>(Clock::now() - start_).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_baseline"] = nanos / baseline_;
    state.counters["baseline_ns"] = baseline_;
  }

 private:
  double baseline_;
  Clock::time_point start_ = Clock::now();
};

void BM_LoadBSTR(benchmark::State& state, size_t bytes, bool mixed) {
  std::vector<BYTE> utf8 = Utf8Of(TextOf(bytes, mixed));
  // Measured before the terminator is added, so the baseline converts the text alone.
  const double baseline = BaselineNanos(utf8);
  utf8.push_back(0);  // the terminated form
  tslv::Instance tslv = tslv::create_instance();
  if (!tslv || FAILED(tslv->initRead(utf8.data(), static_cast<ULONG>(utf8.size())))) {
    state.SkipWithError("no component");
    return;
  }
  VARIANT_BOOL end = VARIANT_FALSE;
  RatioTimer timer(baseline);
  for (auto _ : state) {
    tslv->reset();
    BSTR text = nullptr;
    // Compared with S_OK and not tested with FAILED, which would let other success codes such as
    // S_FALSE pass.
    if (tslv->loadBSTR(&text, &end) != S_OK || text == nullptr) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(text);
    SysFreeString(text);
  }
  timer.Report(state);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}

void BM_SaveBSTR(benchmark::State& state, size_t bytes, bool mixed) {
  const std::u16string units = TextOf(bytes, mixed);
  const double baseline = BaselineNanos(Utf8Of(units));
  BSTR text = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  tslv::Instance tslv = tslv::create_instance();
  if (!tslv || text == nullptr) {
    state.SkipWithError("no component");
    return;
  }
  RatioTimer timer(baseline);
  int saved = 0;
  for (auto _ : state) {
    // Starting from 0, the first iteration opens a record. The counter is then set to 1023, so
    // 1023 more saves follow before it is 0 again: 1024 strings a record.
    if (saved-- == 0) {  // a fresh record now and then keeps the body small
      tslv->initWrite();
      tslv->startRecord(1, tslv::wire::kDefaultSchema);
      saved = 1023;
    }
    if (tslv->saveBSTR(text) != S_OK) {
      state.SkipWithError("save failed");
      break;
    }
  }
  timer.Report(state);
  SysFreeString(text);
}

void BM_SaveDateTime(benchmark::State& state) {
  tslv::Instance tslv = tslv::create_instance();
  if (!tslv) {
    state.SkipWithError("no component");
    return;
  }
  // A DATE counts in days, so the fraction is 49530 seconds into the day, 13:45:30. Each iteration
  // then adds about one second, so the saves don't all convert the same value.
  DATE date = 36526.0 + 49530.0 / 86400;
  int saved = 0;
  for (auto _ : state) {
    if (saved-- == 0) {
      tslv->initWrite();
      tslv->startRecord(1, tslv::wire::kDefaultSchema);
      saved = 4095;
    }
    tslv->saveDateTime(date);
    date += 1.0 / 86400;
  }
}

void BM_LoadDateTime(benchmark::State& state) {
  tslv::Instance tslv = tslv::create_instance();
  BYTE bytes[] = {0x00, 0x25, 0x68, 0x58, 0x00, 0x00, 0xC1, 0x7A};
  if (!tslv || FAILED(tslv->initRead(bytes, sizeof bytes))) {
    state.SkipWithError("no component");
    return;
  }
  VARIANT_BOOL end = VARIANT_FALSE;
  for (auto _ : state) {
    // The same eight bytes are read in each iteration, so the reader has to return to their start
    // first.
    tslv->reset();
    DATE date = 0;
    tslv->loadDateTime(&date, &end);
    benchmark::DoNotOptimize(date);
  }
}

BENCHMARK_CAPTURE(BM_LoadBSTR, ascii_16, 16, false);
// The mixed text of 16 bytes is 2 + 3 + 4 + 1 + 2 + 3 = 15 bytes of whole characters; the next
// needs 4, so one x fills it up.
BENCHMARK_CAPTURE(BM_LoadBSTR, mixed_16, 16, true);
BENCHMARK_CAPTURE(BM_LoadBSTR, ascii_1KiB, 1024, false);
BENCHMARK_CAPTURE(BM_LoadBSTR, mixed_1KiB, 1024, true);
BENCHMARK_CAPTURE(BM_SaveBSTR, ascii_16, 16, false);
BENCHMARK_CAPTURE(BM_SaveBSTR, mixed_16, 16, true);
BENCHMARK_CAPTURE(BM_SaveBSTR, ascii_1KiB, 1024, false);
BENCHMARK_CAPTURE(BM_SaveBSTR, mixed_1KiB, 1024, true);
BENCHMARK(BM_SaveDateTime);
BENCHMARK(BM_LoadDateTime);

}  // namespace

// The plain main is enough here: the ratios are counters of each run, and no _Baseline benchmarks
// are registered for RatioReporter to pair.
BENCHMARK_MAIN();
