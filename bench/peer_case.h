// One piece of work done by TSLV and by each peer on the same logical data:
// "decode_int32" by "protobuf" on 10^6 items. Every case checks its result
// once before it is timed; a wrong result fails the whole run. TSLV is
// measured two ways, each a subject set against the peers: through the
// component's interface, and through the C++ layer of <tslv/tslv.hpp>.
#ifndef TSLV_BENCH_PEER_CASE_H_
#define TSLV_BENCH_PEER_CASE_H_

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace peer {

// The subjects, whose times are taken as multiples of the peers': the
// component's interface, the C++ layer, and the layer's UTF-8 reads where
// its UTF-16 ones are the counterpart of the interface's.
inline constexpr const char* kTslv = "TSLV";
inline constexpr const char* kLayer = "layer";
inline constexpr const char* kLayerUtf8 = "layer_utf8";
inline constexpr const char* kSubjects[] = {kTslv, kLayer, kLayerUtf8};
bool IsSubject(const std::string& impl);

using CaseBody = std::function<void(benchmark::State&)>;

struct CaseName {
  std::string work;
  std::string impl;
  std::int64_t items;
  std::string str() const { return work + "/" + impl + "/" + std::to_string(items); }
};

// Registers "work/impl/items". The body prepares its data, runs the work
// once and checks it (calling Fail when it is wrong), then times it.
void AddCase(const std::string& work, const std::string& impl, std::int64_t items, CaseBody body);

// Marks the run failed and stops this case; returns false for `return`.
bool Fail(benchmark::State& state, const std::string& what);
bool AnyFailed();

// Reports the allocations a case's timed loop made, `allocations` over all
// its iterations, as counters: per value or record (`values` of them an
// iteration) and per iteration.
inline constexpr const char* kAllocationsPerValue = "allocs_per_value";
inline constexpr const char* kAllocationsPerIteration = "allocs_per_iteration";
void ReportAllocations(benchmark::State& state, std::int64_t allocations, std::int64_t values);

// Every case added so far, in the order added.
const std::vector<CaseName>& Cases();

// The case families, each in a file of its own.
void AddNumberCases();
void AddRecordCases();
void AddStringCases();

// The peak memory of decoding and encoding n int32 values, TSLV beside each peer.
void PrintNumberPeakMemory(std::int64_t n);

// The peak memory of the layer's reader walking `bytes` of small records
// that another process writes into a pipe, against `limit` bytes.
void PrintPipePeakMemory(std::int64_t bytes, std::int64_t limit);

}  // namespace peer

#endif  // TSLV_BENCH_PEER_CASE_H_
