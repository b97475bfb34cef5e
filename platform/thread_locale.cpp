// The thread locale: one value per thread, 1033 until the thread sets another.
#include <tslv/platform/kernel.h>

namespace {

constexpr LCID kInitialLocale = 1033;
thread_local LCID t_locale = kInitialLocale;

}  // namespace

LCID GetThreadLocale() { return t_locale; }

BOOL SetThreadLocale(LCID Locale) {
  t_locale = Locale;
  return TRUE;
}
