// Reads the address book of write_contacts back and prints it:
//   read_contacts FILE
// Records of other types are stepped over; data that is cut short or lies
// ends the program with the error, its offset and its record.
#include <cstdio>
#include <string>

#include <tslv/tslv.hpp>

#include "contacts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_contacts FILE\n");
    return 2;
  }
  try {
    tslv::Reader reader = tslv::Reader::from_file(argv[1]);
    for (const tslv::Record& book : reader.records()) {
      if (book.type() != contacts::kAddressBook) continue;
      std::printf("%s\n", book.read_utf8().c_str());
      for (const tslv::Record& contact : book.children()) {
        if (contact.type() != contacts::kContact) continue;
        const std::string name = contact.read_utf8();
        const std::string email = contact.read_utf8();
        const std::string birthday = contacts::DateText(contact.read_date());
        const std::string last_call = contacts::TimeText(contact.read_date_time());
        std::printf("  %s <%s>, born %s, last call %s\n", name.c_str(), email.c_str(),
                    birthday.c_str(), last_call.c_str());
        for (const tslv::Record& phone : contact.children()) {
          if (phone.type() != contacts::kPhone) continue;
          const char* kind = contacts::PhoneKindName(phone.read_enum());
          std::printf("    %s %s\n", kind, phone.read_utf8().c_str());
        }
      }
    }
    return 0;
  } catch (const tslv::Error& error) {
    std::fprintf(stderr, "read_contacts: %s\n", error.what());
    return 1;
  }
}
