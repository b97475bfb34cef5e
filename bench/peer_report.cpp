/*
 * Stores the seconds per iteration of each repetition under its function name while the benchmarks
 * run, and answers queries from that map afterwards. NanosPerItem finds a case by the text of its
 * CaseName, so that text must equal the name the run reports. Ratio and PrintRatioTable build on
 * it and must be called after the runs. The table takes its rows from Cases() rather than from the
 * map, so a missing measurement shows as a dash or drops the row.
 */
#include "peer_report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace peer {
namespace {

// Sorts its own copy, so the stored order stays as it was. Needs at least one value, which
// NanosPerItem checks first: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

void PeerReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    if (run.run_type == Run::RT_Iteration) {
      if (!run.error_occurred && run.iterations > 0) {
        seconds_per_iteration_[run.run_name.function_name].push_back(
            run.real_accumulated_time / static_cast<double>(run.iterations));
      }
      // Single repetitions are shown as they come; repeated ones by their
      // aggregates only.
      if (run.repetitions <= 1 || run.error_occurred) shown.push_back(run);
    } else {
      // Aggregates are shown but not stored, or they would count as extra repetitions in the
      // median.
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
  // 2e-6 seconds an iteration over 1000 items gives 2 ns an item.
  return per_iteration * 1e9 / static_cast<double>(name.items);
}

std::optional<double> PeerReporter::Ratio(const std::string& work, std::int64_t items,
                                          const std::string& peer, Statistic statistic) const {
  auto tslv = NanosPerItem({work, kTslv, items}, statistic);
  auto other = NanosPerItem({work, peer, items}, statistic);
  if (!tslv || !other || *other <= 0) return std::nullopt;
  return *tslv / *other;
}

void PeerReporter::PrintRatioTable() const {
  // Works and their sizes in the order the cases were added; peers likewise.
  std::vector<std::pair<std::string, std::int64_t>> rows;
  std::map<std::string, std::vector<std::string>> peers_of;
  for (const CaseName& c : Cases()) {
    auto row = std::make_pair(c.work, c.items);
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    auto& peers = peers_of[c.work];
    if (c.impl != kTslv && std::find(peers.begin(), peers.end(), c.impl) == peers.end()) {
      peers.push_back(c.impl);
    }
  }
  std::string last_work;
  for (const auto& [work, items] : rows) {
    const auto& peers = peers_of[work];
    // Tests whether a time exists, not its value, so a time of zero still counts as run.
    const bool ran = NanosPerItem({work, kTslv, items}) ||
                     std::any_of(peers.begin(), peers.end(), [&](const std::string& p) {
                       return NanosPerItem({work, p, items}).has_value();
                     });
    if (!ran) continue;
    // The heading returns whenever the work changes, so sizes of one work must be adjacent in
    // Cases().
    if (work != last_work) {
      std::printf("\n%-24s %10s %12s", work.c_str(), "items", "TSLV ns/it");
      for (const std::string& p : peers) std::printf(" | %-22s", (p + " ns/it, x").c_str());
      std::printf("\n");
      last_work = work;
    }
    std::printf("%-24s %10lld", "", static_cast<long long>(items));
    auto tslv = NanosPerItem({work, kTslv, items});
    if (tslv) {
      std::printf(" %12.3f", *tslv);
    } else {
      std::printf(" %12s", "-");
    }
    for (const std::string& p : peers) {
      auto other = NanosPerItem({work, p, items});
      auto ratio = Ratio(work, items, p);
      if (other && ratio) {
        std::printf(" | %10.3f  x%-9.2f", *other, *ratio);
      } else if (other) {
        // The blank ratio keeps the column 22 wide: 10 + 2 + 10.
        std::printf(" | %10.3f  %-10s", *other, "");
      } else {
        std::printf(" | %-22s", "-");
      }
    }
    std::printf("\n");
  }
}

}  // namespace peer
