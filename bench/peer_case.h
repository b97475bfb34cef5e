// One piece of work done by TSLV and by each peer on the same logical data:
// "decode_int32" by "protobuf" on 10^6 items. Every case checks its result
// once before it is timed; a wrong result fails the whole run.
#ifndef TSLV_BENCH_PEER_CASE_H_
#define TSLV_BENCH_PEER_CASE_H_

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace peer {

// The name every ratio is taken against.
inline constexpr const char* kTslv = "TSLV";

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

// Every case added so far, in the order added.
const std::vector<CaseName>& Cases();

// The case families, each in a file of its own.
void AddNumberCases();
void AddRecordCases();
void AddStringCases();

// The peak memory of decoding and encoding n int32 values, TSLV beside each peer.
void PrintNumberPeakMemory(std::int64_t n);

}  // namespace peer

#endif  // TSLV_BENCH_PEER_CASE_H_
