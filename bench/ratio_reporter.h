// Prints each benchmark's time as a multiple of its baseline, measured in
// the same run: "Foo/8" is set against "Foo_Baseline/8".
#ifndef TSLV_BENCH_RATIO_REPORTER_H_
#define TSLV_BENCH_RATIO_REPORTER_H_

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_per_iteration_[run.benchmark_name()] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %10s\n", "Benchmark", "x baseline");
    const std::string kMark = "_Baseline";
    for (const auto& [name, seconds] : seconds_per_iteration_) {
      if (name.find(kMark) != std::string::npos) continue;
      std::string baseline = name;
      size_t slash = baseline.find('/');
      baseline.insert(slash == std::string::npos ? baseline.size() : slash, kMark);
      auto found = seconds_per_iteration_.find(baseline);
      if (found == seconds_per_iteration_.end() || found->second <= 0) continue;
      std::printf("%-44s %10.2f\n", name.c_str(), seconds / found->second);
    }
  }

 private:
  std::map<std::string, double> seconds_per_iteration_;
};

// The main of every benchmark program.
#define TSLV_BENCHMARK_MAIN()                     \
  int main(int argc, char** argv) {               \
    benchmark::Initialize(&argc, argv);           \
    RatioReporter reporter;                       \
    benchmark::RunSpecifiedBenchmarks(&reporter); \
    benchmark::Shutdown();                        \
    return 0;                                     \
  }

#endif  // TSLV_BENCH_RATIO_REPORTER_H_
