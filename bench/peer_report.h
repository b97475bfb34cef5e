// Collects the time of every repetition of every case and prints, for each
// piece of work and size, TSLV's time per item and its ratio to each peer,
// both taken as medians of the repetitions of this run.
#ifndef TSLV_BENCH_PEER_REPORT_H_
#define TSLV_BENCH_PEER_REPORT_H_

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "peer_case.h"

namespace peer {

class PeerReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // Median nanoseconds per item of one case, if it ran.
  std::optional<double> NanosPerItem(const CaseName& name) const;
  // TSLV's median time over the peer's for the same work and size.
  std::optional<double> Ratio(const std::string& work, std::int64_t items,
                              const std::string& peer) const;

  // The table of every work and size, TSLV against each peer.
  void PrintRatioTable() const;

 private:
  std::map<std::string, std::vector<double>> seconds_per_iteration_;
};

}  // namespace peer

#endif  // TSLV_BENCH_PEER_REPORT_H_
