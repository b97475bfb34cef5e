/*
 * Forks a child that prepares its data, resets the kernel's peak mark, does the work and sends the
 * rise in resident bytes back through a pipe. The parent waits and turns -1 or a short read into
 * no result. Preparation changes the child's memory alone, so the caller's data stays as it was.
 */
#include "peak_memory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace peer {
namespace {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes.
std::int64_t StatusBytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  std::int64_t bytes = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0) {
      // The kernel gives the figure in kB: "VmRSS: 2048 kB" becomes 2097152.
      bytes = std::strtoll(line + length, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(status);
  return bytes;
}

// Sets the high-water mark back to the memory resident now.
bool ResetPeak() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  // Writing 5 resets VmHWM to the current resident size; without it the peak of `prepare` would
  // count.
  const bool done = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && done;
}

}  // namespace

std::optional<std::int64_t> PeakBytesOf(const std::function<void()>& prepare,
                                        const std::function<bool()>& work) {
  // Output still buffered at the fork would exist in both processes.
  std::fflush(nullptr);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(pipe_ends[0]);
    prepare();
    std::int64_t rise = -1;
    if (ResetPeak()) {
      const std::int64_t before = StatusBytes("VmRSS:");
      const bool right = work();
      const std::int64_t peak = StatusBytes("VmHWM:");
      if (right && before >= 0 && peak >= before) rise = peak - before;
    }
    const bool sent = write(pipe_ends[1], &rise, sizeof rise) == sizeof rise;
    // _exit skips the parent's exit handlers and static destructors.
    _exit(sent ? 0 : 1);
  }
  // With this end closed, a child that dies early gives the read an end of file instead of a hang.
  close(pipe_ends[1]);
  std::int64_t rise = -1;
  const bool got = read(pipe_ends[0], &rise, sizeof rise) == sizeof rise;
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || rise < 0) return std::nullopt;
  return rise;
}

}  // namespace peer
