/*
 * Gathers timings and allocation counters as the benchmark library hands over runs, then turns
 * them into times per item, ratios and a printed table. ReportRuns fills two maps keyed by the
 * run's function name, and the queries look them up by CaseName::str(), so both spellings must
 * agree or a case counts as not run. Nothing is computed ahead, so queries and table reflect only
 * the runs reported so far.
 */
#include "peer_report.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace peer {
namespace {

// Sorts its own copy, so the stored repetitions keep their order. The values must not be empty,
// which NanosPerItem checks first. An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

void PeerReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    // Aggregates stay out of the samples, or a mean would count as one more repetition.
    if (run.run_type == Run::RT_Iteration) {
      if (!run.error_occurred && run.iterations > 0) {
        const std::string& name = run.run_name.function_name;
        // The accumulated time covers all iterations of the run, in seconds: 0.002 s over 1000
        // iterations stores 2e-6.
        seconds_per_iteration_[name].push_back(run.real_accumulated_time /
                                               static_cast<double>(run.iterations));
        auto per_value = run.counters.find(kAllocationsPerValue);
        auto per_iteration = run.counters.find(kAllocationsPerIteration);
        if (per_value != run.counters.end() && per_iteration != run.counters.end()) {
          // Zeros go in for the first repetition only; later ones raise the entry. The two maxima
          // are taken apart and may come from different repetitions.
          auto [it, added] = allocations_.try_emplace(name, Allocations{0, 0});
          it->second.per_value = std::max(it->second.per_value, per_value->second.value);
          it->second.per_iteration =
              std::max(it->second.per_iteration, per_iteration->second.value);
        }
      }
      // Single repetitions are shown as they come; repeated ones by their
      // aggregates only.
      if (run.repetitions <= 1 || run.error_occurred) shown.push_back(run);
    } else {
      shown.push_back(run);
    }
  }
  if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

std::optional<double> PeerReporter::NanosPerItem(const CaseName& name, Statistic statistic) const {
  auto found = seconds_per_iteration_.find(name.str());
  if (found == seconds_per_iteration_.end() || found->second.empty() || name.items <= 0) {
    return std::nullopt;
  }
  const std::vector<double>& seconds = found->second;
  const double per_iteration = statistic == Statistic::median
                                   ? Median(seconds)
                                   : *std::min_element(seconds.begin(), seconds.end());
  // With 2e-6 s per iteration and 16 items this gives 125 ns.
  return per_iteration * 1e9 / static_cast<double>(name.items);
}

std::optional<double> PeerReporter::Ratio(const CaseName& subject, const std::string& peer,
                                          Statistic statistic) const {
  auto own = NanosPerItem(subject, statistic);
  auto other = NanosPerItem({subject.work, peer, subject.items}, statistic);
  // Above 1 the subject is slower: 6 ns against 4 ns gives 1.5.
  if (!own || !other || *other <= 0) return std::nullopt;
  return *own / *other;
}

std::optional<PeerReporter::Allocations> PeerReporter::AllocationsOf(const CaseName& name) const {
  auto found = allocations_.find(name.str());
  if (found == allocations_.end()) return std::nullopt;
  return found->second;
}

void PeerReporter::PrintRatioTable() const {
  // Works and their sizes in the order the cases were added; subjects and
  // peers likewise.
  std::vector<std::pair<std::string, std::int64_t>> rows;
  std::map<std::string, std::vector<std::string>> peers_of;
  std::map<std::string, std::vector<std::string>> subjects_of;
  for (const CaseName& c : Cases()) {
    auto row = std::make_pair(c.work, c.items);
    // A linear search keeps the order of adding, which a sorted set would lose.
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    // Grouped by work alone, so all sizes of a work share the same columns.
    auto& impls = IsSubject(c.impl) ? subjects_of[c.work] : peers_of[c.work];
    if (std::find(impls.begin(), impls.end(), c.impl) == impls.end()) impls.push_back(c.impl);
  }
  std::string last_work;
  for (const auto& [work, items] : rows) {
    const auto& peers = peers_of[work];
    const auto& subjects = subjects_of[work];
    auto ran = [&](const std::string& impl) {
      return NanosPerItem({work, impl, items}).has_value();
    };
    if (std::none_of(subjects.begin(), subjects.end(), ran) &&
        std::none_of(peers.begin(), peers.end(), ran)) {
      continue;
    }
    // Rows of one work must be adjacent, or its heading is printed again.
    if (work != last_work) {
      std::printf("\n%-24s %10s %-10s %10s", work.c_str(), "items", "subject", "ns/it");
      for (const std::string& p : peers) std::printf(" | %-22s", (p + " ns/it, x").c_str());
      std::printf("\n");
      last_work = work;
    }
    // A line for each subject that ran, each with the peers' times; one
    // line of the peers' alone if none did.
    std::vector<std::string> lines;
    std::copy_if(subjects.begin(), subjects.end(), std::back_inserter(lines), ran);
    // The dash serves as a subject name with no timings, so its own time and ratios come out empty
    // while the peers' times still print.
    if (lines.empty()) lines.push_back("-");
    for (const std::string& subject : lines) {
      const CaseName own{work, subject, items};
      std::printf("%-24s %10lld %-10s", "", static_cast<long long>(items), subject.c_str());
      if (auto nanos = NanosPerItem(own)) {
        std::printf(" %10.3f", *nanos);
      } else {
        std::printf(" %10s", "-");
      }
      for (const std::string& p : peers) {
        auto other = NanosPerItem({work, p, items});
        auto ratio = Ratio(own, p);
        if (other && ratio) {
          // Each form of this cell fills the heading's 22 characters: 10 + 2 + 1 + 9 here.
          std::printf(" | %10.3f  x%-9.2f", *other, *ratio);
        } else if (other) {
          std::printf(" | %10.3f  %-10s", *other, "");
        } else {
          std::printf(" | %-22s", "-");
        }
      }
      std::printf("\n");
    }
  }
}

}  // namespace peer
