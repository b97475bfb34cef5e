/*
 * Keeps the list of cases and one failure flag for the whole run. AddCase records a name and
 * registers its timed body; Fail, called from a body, stops that case and sets the flag that
 * AnyFailed reports after the run.
 */
#include "peer_case.h"

#include <cstdio>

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

const std::vector<CaseName>& Cases() { return Registry(); }

}  // namespace peer
