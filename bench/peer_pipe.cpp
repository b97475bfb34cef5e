// The layer's reader over a pipe: another process writes many small records
// into it, the reader walks them all through Reader::from_file on
// /dev/fd/<n>, summing the value of each. A reader that holds a bounded
// window of the data keeps its memory flat however much goes through; the
// peak is the rise of the reading process's resident memory above where it
// stood before it began.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <tslv/tslv.hpp>

#include "peak_memory.h"
#include "peer_case.h"
#include "wire_samples.h"

namespace peer {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRecordsPerBlock = 1 << 14;

// The block of records written again and again: type 5, one int32 each.
Bytes RecordBlock(std::int64_t* sum) {
  Bytes block;
  *sum = 0;
  for (std::uint32_t v : SampleValues(kRecordsPerBlock)) {
    AppendTslvHeader(block, 5, 4);
    AppendBigEndian32(block, v);
    *sum += static_cast<std::int32_t>(v);
  }
  return block;
}

// Writes `blocks` copies of `block` to `fd`; a reader that stops early ends
// the writing with it.
[[noreturn]] void WriteBlocks(int fd, const Bytes& block, std::int64_t blocks) {
  signal(SIGPIPE, SIG_IGN);
  for (std::int64_t b = 0; b < blocks; ++b) {
    for (std::size_t done = 0; done < block.size();) {
      const ssize_t wrote = write(fd, block.data() + done, block.size() - done);
      if (wrote <= 0) _exit(1);
      done += static_cast<std::size_t>(wrote);
    }
  }
  _exit(close(fd) == 0 ? 0 : 1);
}

}  // namespace

void PrintPipePeakMemory(std::int64_t bytes, std::int64_t limit) {
  std::int64_t block_sum = 0;
  const Bytes block = RecordBlock(&block_sum);
  const std::int64_t blocks = (bytes + static_cast<std::int64_t>(block.size()) - 1) /
                              static_cast<std::int64_t>(block.size());
  const std::int64_t total = blocks * static_cast<std::int64_t>(block.size());
  const std::int64_t expected_records = blocks * static_cast<std::int64_t>(kRecordsPerBlock);
  const std::int64_t expected_sum = blocks * block_sum;
  std::printf(
      "\nThe layer reading %.2f GiB of records (%lld) through a pipe, another process "
      "writing them:\n",
      static_cast<double>(total) / (1 << 30), static_cast<long long>(expected_records));
  std::fflush(stdout);

  // Both run in the child that measures: the writer is a process of its own,
  // so that nothing of its memory counts in the reader's.
  int read_end = -1;
  pid_t writer = -1;
  auto prepare = [&] {
    int ends[2];
    if (pipe(ends) != 0) return;
    writer = fork();
    if (writer == 0) {
      close(ends[0]);
      WriteBlocks(ends[1], block, blocks);
    }
    close(ends[1]);
    read_end = writer < 0 ? (close(ends[0]), -1) : ends[0];
  };
  auto work = [&] {
    if (read_end < 0) {
      std::fprintf(stderr, "pipe read FAILED: no pipe or no writer\n");
      return false;
    }
    bool right = false;
    const auto start = std::chrono::steady_clock::now();
    try {
      tslv::Reader reader = tslv::Reader::from_file("/dev/fd/" + std::to_string(read_end));
      std::int64_t records = 0;
      std::int64_t sum = 0;
      for (const tslv::Record& record : reader.records()) {
        sum += record.read<std::int32_t>();
        ++records;
      }
      right = records == expected_records && sum == expected_sum;
      if (!right) {
        std::fprintf(stderr,
                     "pipe read FAILED: %lld records summing to %lld, where %lld summing to %lld "
                     "were written\n",
                     static_cast<long long>(records), static_cast<long long>(sum),
                     static_cast<long long>(expected_records),
                     static_cast<long long>(expected_sum));
      }
    } catch (const tslv::Error& e) {
      std::fprintf(stderr, "pipe read FAILED: %s\n", e.what());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(read_end);
    int status = 0;
    const bool written =
        waitpid(writer, &status, 0) == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (right && !written) std::fprintf(stderr, "pipe read FAILED: the writer did not finish\n");
    if (right && written) {
      std::printf("  read in %.2f s, %.0f MiB/s, %.2f ns a record\n", seconds,
                  static_cast<double>(total) / (1 << 20) / seconds,
                  seconds * 1e9 / static_cast<double>(expected_records));
    }
    std::fflush(stdout);
    return right && written;
  };
  const std::optional<std::int64_t> peak = PeakBytesOf(prepare, work);
  char measured[48] = "-";
  if (peak) {
    std::snprintf(measured, sizeof measured, "%.1f MiB", static_cast<double>(*peak) / (1 << 20));
  }
  std::printf("  %-10s %-18s peak rise %12s  at most %.0f MiB  %s\n", kLayer, "pipe_read", measured,
              static_cast<double>(limit) / (1 << 20),
              !peak            ? "FAILED (see above)"
              : *peak <= limit ? "met"
                               : "MISSED");
}

}  // namespace peer
