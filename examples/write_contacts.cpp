// Writes an address book of nested records to a file:
//   write_contacts FILE
#include <chrono>
#include <cstdio>
#include <exception>
#include <initializer_list>

#include <tslv/tslv.hpp>

#include "contacts.h"

namespace {

using namespace std::chrono;

// main turns the fixed table kPeople into one address book record, with a contact record per
// person and a phone record per number inside it. Each record object is opened from its parent,
// and the loop bodies are scoped so that an inner record ends before its parent writes on.
struct Phone {
  contacts::PhoneKind kind;
  const char* number;
};
struct Person {
  const char* name;
  const char* email;
  year_month_day birthday;
  sys_seconds last_call;
  // The list does not own its elements. Those of kPeople last as long as that static table; a copy
  // of a Person must not outlive the original's phones.
  std::initializer_list<Phone> phones;
};

const Person kPeople[] = {
    {"Ada Quill",
     "ada@example.org",
     year{1990} / 4 / 1,
     sys_days{year{2026} / 12 / 22} + 16h + 30min + 5s,
     {{contacts::kMobile, "+46 70 123 45 67"}, {contacts::kWork, "+46 8 555 010 20"}}},
    {"Jürgen Weiß",
     "juergen@example.de",
     year{1975} / 11 / 30,
     sys_days{year{2026} / 6 / 1} + 9h,
     {{contacts::kHome, "+49 30 901820"}}},
    {"田中 花子",
     "hanako@example.jp",
     year{2001} / 2 / 28,
     sys_days{year{2025} / 1 / 15} + 23h,
     {}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_contacts FILE\n");
    return 2;
  }
  try {
    tslv::Writer writer = tslv::Writer::to_file(argv[1]);
    {
      auto book = writer.record(contacts::kAddressBook);
      book.write_utf8("Friends and colleagues");
      for (const Person& person : kPeople) {
        auto contact = book.record(contacts::kContact);
        contact.write_utf8(person.name);
        contact.write_utf8(person.email);
        contact.write_date(person.birthday);
        contact.write_date_time(person.last_call);
        for (const Phone& phone : person.phones) {
          auto number = contact.record(contacts::kPhone);
          number.write_enum(phone.kind);
          number.write_utf8(phone.number);
        }
      }  // each record ends with its scope
    }
    // The block above has ended the book, so no record is open here. An Error from closing reaches
    // the handler below before success is printed.
    writer.close();
    std::printf("wrote %zu contacts to %s\n", std::size(kPeople), argv[1]);
    return 0;
  } catch (const tslv::Error& error) {
    std::fprintf(stderr, "write_contacts: %s\n", error.what());
    return 1;
  }
}
