// Collects the time of every repetition of every case and prints, for each
// piece of work and size, each subject's time per item (TSLV through the
// interface, TSLV through the C++ layer) and its ratio to each peer, both
// taken as medians of the repetitions of this run. The fastest repetitions
// can be set against each other too: other work on a shared machine only
// ever slows a repetition down.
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

  enum class Statistic { median, fastest };

  // Nanoseconds per item of one case, over its repetitions, if it ran.
  std::optional<double> NanosPerItem(const CaseName& name,
                                     Statistic statistic = Statistic::median) const;
  // A subject's time over the peer's for the same work and size.
  std::optional<double> Ratio(const CaseName& subject, const std::string& peer,
                              Statistic statistic = Statistic::median) const;
  // The most a case's timed loop allocated per value or record, and per
  // iteration, over its repetitions, if it counted them.
  struct Allocations {
    double per_value;
    double per_iteration;
  };
  std::optional<Allocations> AllocationsOf(const CaseName& name) const;

  // The table of every work and size, each subject against each peer.
  void PrintRatioTable() const;

 private:
  std::map<std::string, std::vector<double>> seconds_per_iteration_;
  std::map<std::string, Allocations> allocations_;
};

}  // namespace peer

#endif  // TSLV_BENCH_PEER_REPORT_H_
