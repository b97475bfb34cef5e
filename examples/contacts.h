// The address book of the examples: its record types, and what each holds,
// in the order it is written. TSLV gives types no meaning; this is the
// examples' own vocabulary.
#ifndef TSLV_EXAMPLES_CONTACTS_H_
#define TSLV_EXAMPLES_CONTACTS_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace contacts {

enum RecordType : std::uint16_t {
  kAddressBook = 1,  // its title (UTF-8), then contact records
  kContact = 2,      // name, e-mail (UTF-8), birthday (date), last call (date-time),
                     // then phone records
  kPhone = 3,        // kind (enumeration), number (UTF-8)
};

enum PhoneKind : int { kHome = 0, kWork = 1, kMobile = 2 };

inline const char* PhoneKindName(int kind) {
  switch (kind) {
    case kHome:
      return "home";
    case kWork:
      return "work";
    case kMobile:
      return "mobile";
    default:
      return "other";
  }
}

inline std::string DateText(std::chrono::sys_days day) {
  const std::chrono::year_month_day date{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// ISO 8601, in UTC.
inline std::string TimeText(std::chrono::sys_seconds time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::hh_mm_ss clock{time - day};
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02dZ", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return DateText(day) + text;
}

}  // namespace contacts

#endif  // TSLV_EXAMPLES_CONTACTS_H_
