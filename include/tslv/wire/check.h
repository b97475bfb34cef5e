// TSLV_INVARIANT(condition): a check of an engine's own state, on where
// TSLV_CHECK_INVARIANTS is defined (the sanitizer and fuzz builds) and
// compiled out elsewhere, where it costs nothing. A failed check names
// itself on the standard error and aborts.
#ifndef TSLV_WIRE_CHECK_H_
#define TSLV_WIRE_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace tslv::wire::detail {

[[noreturn]] inline void InvariantFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace tslv::wire::detail

#if defined(TSLV_CHECK_INVARIANTS)
#define TSLV_INVARIANT(condition) \
  ((condition) ? void(0) : ::tslv::wire::detail::InvariantFailed(#condition, __FILE__, __LINE__))
#else
#define TSLV_INVARIANT(condition) void(sizeof(condition))
#endif

#endif  // TSLV_WIRE_CHECK_H_
