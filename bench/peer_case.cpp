/*
 * Keeps the list of benchmark cases and the failure flag of the run. AddCase stores each name and
 * registers its body with Google Benchmark. A body that finds a wrong result calls Fail, which
 * sets the flag for AnyFailed and stops that case.
 */
#include "peer_case.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace peer {
namespace {

std::vector<CaseName>& Registry() {
  static std::vector<CaseName> cases;
  return cases;
}

bool failed = false;

}  // namespace

void AddCase(const std::string& work, const std::string& impl, std::int64_t items, CaseBody body) {
  CaseName name{work, impl, items};
  Registry().push_back(name);
  benchmark::RegisterBenchmark(name.str().c_str(), [body, items](benchmark::State& state) {
    body(state);
    // A case stopped by Fail gets no throughput figure.
    if (!state.error_occurred()) state.SetItemsProcessed(state.iterations() * items);
  })->Unit(benchmark::kMicrosecond);
}

bool Fail(benchmark::State& state, const std::string& what) {
  failed = true;
  std::fprintf(stderr, "CHECK FAILED: %s\n", what.c_str());
  state.SkipWithError(what.c_str());
  return false;
}

bool AnyFailed() { return failed; }

bool IsSubject(const std::string& impl) {
  return std::find(std::begin(kSubjects), std::end(kSubjects), impl) != std::end(kSubjects);
}

void ReportAllocations(benchmark::State& state, std::int64_t allocations, std::int64_t values) {
  // At least 1, as is the value count below, so neither division is by zero.
  const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters[kAllocationsPerIteration] = static_cast<double>(allocations) / runs;
  state.counters[kAllocationsPerValue] =
      static_cast<double>(allocations) /
      (runs * static_cast<double>(std::max<std::int64_t>(values, 1)));
}

const std::vector<CaseName>& Cases() { return Registry(); }

}  // namespace peer
