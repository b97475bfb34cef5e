// Prints each benchmark's time as a multiple of its baseline, measured in
// the same run: "Foo/8" is set against "Foo_Baseline/8". Unless the command
// line says otherwise, each runs several times, in random order with the
// others, and the multiple is taken of the medians: on a shared machine a
// single run of each can land in different moments of its load. The
// multiple of the fastest runs is printed beside it: other work on the
// machine only ever slows a run down.
#ifndef TSLV_BENCH_RATIO_REPORTER_H_
#define TSLV_BENCH_RATIO_REPORTER_H_

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "benchmark_flags.h"

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_per_iteration_[run.benchmark_name()].push_back(run.real_accumulated_time /
                                                               static_cast<double>(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %10s %10s\n", "Benchmark", "x baseline", "fastest");
    const std::string kMark = "_Baseline";
    for (auto& [name, seconds] : seconds_per_iteration_) {
      if (name.find(kMark) != std::string::npos) continue;
      std::string baseline = name;
      size_t slash = baseline.find('/');
      baseline.insert(slash == std::string::npos ? baseline.size() : slash, kMark);
      auto found = seconds_per_iteration_.find(baseline);
      if (found == seconds_per_iteration_.end()) continue;
      const double base = Median(found->second);
      const double fastest_base = *std::min_element(found->second.begin(), found->second.end());
      if (base <= 0 || fastest_base <= 0) continue;
      std::printf("%-44s %10.2f %10.2f\n", name.c_str(), Median(seconds) / base,
                  *std::min_element(seconds.begin(), seconds.end()) / fastest_base);
    }
  }

 private:
  static double Median(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  std::map<std::string, std::vector<double>> seconds_per_iteration_;
};

// The main of every benchmark program.
#define TSLV_BENCHMARK_MAIN()                                    \
  int main(int argc, char** argv) {                              \
    std::vector<char*> args = WithBenchmarkDefaults(argc, argv); \
    int count = static_cast<int>(args.size());                   \
    benchmark::Initialize(&count, args.data());                  \
    RatioReporter reporter;                                      \
    benchmark::RunSpecifiedBenchmarks(&reporter);                \
    benchmark::Shutdown();                                       \
    return 0;                                                    \
  }

#endif  // TSLV_BENCH_RATIO_REPORTER_H_
