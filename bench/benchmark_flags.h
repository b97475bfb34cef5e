// The flags every benchmark program runs with unless its command line gives
// them: several runs of each case, in random order with the others, so that
// medians can be compared across cases on a machine whose load changes.
#ifndef TSLV_BENCH_BENCHMARK_FLAGS_H_
#define TSLV_BENCH_BENCHMARK_FLAGS_H_

#include <algorithm>
#include <cstring>
#include <vector>

inline std::vector<char*> WithBenchmarkDefaults(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=7";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char min_time[] = "--benchmark_min_time=0.1";
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    return std::any_of(argv + 1, argv + argc, [&](const char* a) {
      return std::strncmp(a, flag, std::strlen(flag)) == 0;
    });
  };
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
  if (!given("--benchmark_min_time")) args.push_back(min_time);
  return args;
}

#endif  // TSLV_BENCH_BENCHMARK_FLAGS_H_
