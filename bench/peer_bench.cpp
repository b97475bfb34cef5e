// TSLV beside its peers on the same logical data, all measured in this one
// run: protobuf's coded streams, msgpack-c, libcbor, plain loops and memcpy.
// Every case checks its result before it is timed; the run fails if any is
// wrong. Prints TSLV's ratio to each peer, the targets TSLV is held to, how
// its time per item holds from small to large inputs, and the peak memory
// of decoding and encoding 10M int32 values.
//
// Each case is repeated (5 times unless --benchmark_repetitions says
// otherwise), in random order across cases, and taken at its median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "peer_case.h"
#include "peer_report.h"

namespace {

struct Target {
  const char* work;
  std::int64_t items;
  const char* peer;
  double at_most;
};

// What TSLV is held to, as multiples of a peer's time.
constexpr Target kTargets[] = {
    {"decode_int32", 1000000, "protobuf", 3.0},  {"encode_int32", 1000000, "protobuf", 3.0},
    {"walk_records", 1000000, "protobuf", 3.0},  {"write_nested_d4", 100000, "msgpack", 5.0},
    {"load_string_ascii", 1024, "plain16", 3.0}, {"save_string_ascii", 1024, "plain16", 2.0},
    {"load_string_mixed", 1024, "plain", 1.5},   {"save_string_mixed", 1024, "plain", 1.5},
};

// Works whose time per item should not depend on their size.
constexpr const char* kFlatWorks[] = {"decode_int32",    "encode_int32",    "walk_records",
                                      "write_nested_d1", "write_nested_d4", "write_nested_d16"};

std::string CpuName() {
  std::FILE* info = std::fopen("/proc/cpuinfo", "r");
  if (info == nullptr) return "unknown CPU";
  char line[256];
  std::string name = "unknown CPU";
  while (std::fgets(line, sizeof line, info) != nullptr) {
    if (std::strncmp(line, "model name", 10) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon != nullptr) name = colon + 2;
      if (!name.empty() && name.back() == '\n') name.pop_back();
      break;
    }
  }
  std::fclose(info);
  return name;
}

void PrintTargets(const peer::PeerReporter& report) {
  std::printf(
      "\nTargets (TSLV's median time over the peer's, same run; the fastest runs' in brackets):\n");
  for (const Target& t : kTargets) {
    auto ratio = report.Ratio(t.work, t.items, t.peer);
    auto fastest = report.Ratio(t.work, t.items, t.peer, peer::PeerReporter::Statistic::fastest);
    char measured[32] = "-";
    if (ratio && fastest)
      std::snprintf(measured, sizeof measured, "%.2fx (%.2fx)", *ratio, *fastest);
    std::printf("  %-20s %8lld items  vs %-9s %15s  at most %.1fx  %s\n", t.work,
                static_cast<long long>(t.items), t.peer, measured, t.at_most,
                !ratio                ? "not run"
                : *ratio <= t.at_most ? "met"
                                      : "MISSED");
  }
}

void PrintFlatness(const peer::PeerReporter& report) {
  std::printf("\nTSLV time per item across sizes (largest over smallest):\n");
  for (const char* work : kFlatWorks) {
    std::vector<double> nanos;
    std::string line;
    for (const peer::CaseName& c : peer::Cases()) {
      if (c.work != work || c.impl != peer::kTslv) continue;
      if (auto n = report.NanosPerItem(c)) {
        nanos.push_back(*n);
        char cell[64];
        std::snprintf(cell, sizeof cell, "  %lld: %.2f ns", static_cast<long long>(c.items), *n);
        line += cell;
      }
    }
    if (nanos.empty()) continue;
    const auto [low, high] = std::minmax_element(nanos.begin(), nanos.end());
    std::printf("  %-18s%s   spread %.2f\n", work, line.c_str(), *high / *low);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool skip_memory = false;
  std::vector<char*> args = WithBenchmarkDefaults(argc, argv);
  args.erase(std::remove_if(args.begin(), args.end(),
                            [&](const char* a) {
                              if (std::strcmp(a, "--no_peak_memory") != 0) return false;
                              skip_memory = true;
                              return true;
                            }),
             args.end());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  peer::AddNumberCases();
  peer::AddRecordCases();
  peer::AddStringCases();

  peer::PeerReporter report;
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();

  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  std::printf("\n%s, %s, %u hardware threads\n", date, CpuName().c_str(),
              std::thread::hardware_concurrency());
  std::printf("TSLV's median time per item, and its multiple of each peer's:\n");
  report.PrintRatioTable();
  PrintTargets(report);
  PrintFlatness(report);
  if (!skip_memory) peer::PrintNumberPeakMemory(10000000);

  if (peer::AnyFailed()) {
    std::fprintf(stderr, "\nSome results were wrong; see CHECK FAILED above.\n");
    return 1;
  }
  return 0;
}
