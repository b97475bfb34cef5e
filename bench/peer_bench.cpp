// TSLV beside its peers on the same logical data, all measured in this one
// run: protobuf's coded streams, msgpack-c, libcbor, plain loops and memcpy.
// TSLV runs through the component's interface ("TSLV") and through the C++
// layer ("layer", "layer_utf8"). Every case checks its result before it is
// timed; the run fails if any is wrong. Prints each subject's ratio to each
// peer, the targets each is held to, how its time per item holds from small
// to large inputs, the layer's allocations per value, the peak memory of
// decoding and encoding 10M int32 values, and that of the layer reading
// 1 GiB of records through a pipe.
//
// Each case is repeated (7 times unless --benchmark_repetitions says
// otherwise), in random order across cases, and taken at its median.
// Besides Google Benchmark's flags: --no_peak_memory leaves out both peak
// memory measurements, --no_pipe the pipe alone, and --pipe_bytes=N reads
// N bytes through the pipe instead of 1 GiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "peer_case.h"
#include "peer_report.h"

namespace {

using peer::kLayer;
using peer::kLayerUtf8;
using peer::kTslv;

struct Target {
  const char* subject;
  const char* work;
  std::int64_t items;
  const char* peer;
  double at_most;
};

// What each subject is held to, as multiples of a peer's time.
constexpr Target kTargets[] = {
    {kTslv, "decode_int32", 1000000, "protobuf", 3.0},
    {kTslv, "encode_int32", 1000000, "protobuf", 3.0},
    {kTslv, "walk_records", 1000000, "protobuf", 3.0},
    {kTslv, "write_nested_d4", 100000, "msgpack", 5.0},
    {kTslv, "load_string_ascii", 1024, "plain16", 3.0},
    {kTslv, "save_string_ascii", 1024, "plain16", 2.0},
    {kTslv, "load_string_mixed", 1024, "plain", 1.5},
    {kTslv, "save_string_mixed", 1024, "plain", 1.5},
    // The layer on the wire core: protobuf's own coded streams, and the
    // nested write against protobuf with every size worked out first.
    {kLayer, "decode_int32", 1000000, "protobuf", 1.0},
    {kLayer, "encode_int32", 1000000, "protobuf", 1.0},
    {kLayer, "walk_records", 1000000, "protobuf", 1.0},
    {kLayer, "write_nested_d4", 100000, "protobuf", 1.0},
    {kLayerUtf8, "load_string_ascii", 1024, "memcpy", 1.5},
    {kLayer, "load_string_ascii", 1024, "plain16", 1.0},
};

// Works whose time per item should not depend on their size.
constexpr const char* kFlatWorks[] = {"decode_int32",    "encode_int32",    "walk_records",
                                      "write_nested_d1", "write_nested_d4", "write_nested_d16"};

// What the layer's reader may hold above its start while it reads a pipe.
constexpr std::int64_t kPipeBytes = std::int64_t{1} << 30;
constexpr std::int64_t kPipePeakLimit = std::int64_t{16} << 20;

// The layer's loops make no allocation per value or record: what they make
// is the reader's or writer's own, once an iteration, and its buffers'
// growth. Below one allocation per this many values, none is per value.
constexpr double kValuesPerAllocation = 100;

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
      "\nTargets (each subject's median time over the peer's, same run; the fastest runs' in "
      "brackets):\n");
  for (const Target& t : kTargets) {
    const peer::CaseName subject{t.work, t.subject, t.items};
    auto ratio = report.Ratio(subject, t.peer);
    auto fastest = report.Ratio(subject, t.peer, peer::PeerReporter::Statistic::fastest);
    char measured[32] = "-";
    if (ratio && fastest)
      std::snprintf(measured, sizeof measured, "%.2fx (%.2fx)", *ratio, *fastest);
    std::printf("  %-10s %-18s %8lld items  vs %-9s %17s  at most %.1fx  %s\n", t.subject, t.work,
                static_cast<long long>(t.items), t.peer, measured, t.at_most,
                !ratio                ? "not run"
                : *ratio <= t.at_most ? "met"
                                      : "MISSED");
  }
}

void PrintFlatness(const peer::PeerReporter& report) {
  std::printf("\nTime per item across sizes (largest over smallest):\n");
  for (const char* subject : {kTslv, kLayer}) {
    for (const char* work : kFlatWorks) {
      std::vector<double> nanos;
      std::string line;
      for (const peer::CaseName& c : peer::Cases()) {
        if (c.work != work || c.impl != subject) continue;
        if (auto n = report.NanosPerItem(c)) {
          nanos.push_back(*n);
          char cell[64];
          std::snprintf(cell, sizeof cell, "  %lld: %.2f ns", static_cast<long long>(c.items), *n);
          line += cell;
        }
      }
      if (nanos.empty()) continue;
      const auto [low, high] = std::minmax_element(nanos.begin(), nanos.end());
      std::printf("  %-6s %-18s%s   spread %.2f\n", subject, work, line.c_str(), *high / *low);
    }
  }
}

void PrintAllocations(const peer::PeerReporter& report) {
  std::printf(
      "\nAllocations of the layer's timed loops, the most of any repetition (expected: none per "
      "value or record,\nonly the reader's or writer's own and its buffers' growth, once an "
      "iteration; a string is a value):\n");
  for (const peer::CaseName& c : peer::Cases()) {
    if (c.impl == kTslv || !peer::IsSubject(c.impl)) continue;
    auto allocations = report.AllocationsOf(c);
    if (!allocations) continue;
    std::printf("  %-24s %-10s %10lld items  %10.6f per value  %8.1f per iteration  %s\n",
                c.work.c_str(), c.impl.c_str(), static_cast<long long>(c.items),
                allocations->per_value, allocations->per_iteration,
                allocations->per_value * kValuesPerAllocation < 1 ? "none per value" : "PER VALUE");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool skip_memory = false;
  bool skip_pipe = false;
  std::int64_t pipe_bytes = kPipeBytes;
  std::vector<char*> args = WithBenchmarkDefaults(argc, argv);
  args.erase(
      std::remove_if(args.begin(), args.end(),
                     [&](const char* a) {
                       constexpr char kPipeBytesFlag[] = "--pipe_bytes=";
                       if (std::strcmp(a, "--no_peak_memory") == 0) {
                         skip_memory = true;
                       } else if (std::strcmp(a, "--no_pipe") == 0) {
                         skip_pipe = true;
                       } else if (std::strncmp(a, kPipeBytesFlag, sizeof kPipeBytesFlag - 1) == 0) {
                         pipe_bytes = std::strtoll(a + sizeof kPipeBytesFlag - 1, nullptr, 10);
                       } else {
                         return false;
                       }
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
  std::printf("Each subject's median time per item, and its multiple of each peer's:\n");
  report.PrintRatioTable();
  PrintTargets(report);
  PrintFlatness(report);
  PrintAllocations(report);
  if (!skip_memory) peer::PrintNumberPeakMemory(10000000);
  if (!skip_memory && !skip_pipe && pipe_bytes > 0) {
    peer::PrintPipePeakMemory(pipe_bytes, kPipePeakLimit);
  }

  if (peer::AnyFailed()) {
    std::fprintf(stderr, "\nSome results were wrong; see CHECK FAILED above.\n");
    return 1;
  }
  return 0;
}
