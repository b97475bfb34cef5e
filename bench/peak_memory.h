// The peak memory a piece of work adds to its process, measured in a child
// process of its own so that nothing of other work counts in it.
#ifndef TSLV_BENCH_PEAK_MEMORY_H_
#define TSLV_BENCH_PEAK_MEMORY_H_

#include <cstdint>
#include <functional>
#include <optional>

namespace peer {

// Runs `prepare`, then `work`, in a child process, and returns how far the
// child's resident memory rose above where it stood after `prepare`. Nothing
// when the system cannot tell, or when `work` returns false (a wrong result).
std::optional<std::int64_t> PeakBytesOf(const std::function<void()>& prepare,
                                        const std::function<bool()>& work);

}  // namespace peer

#endif  // TSLV_BENCH_PEAK_MEMORY_H_
