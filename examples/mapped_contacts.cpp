// The address book of write_contacts, through the structs the build
// generates from contacts.schema: written whole, read back whole, printed.
//   mapped_contacts FILE
// `tslv dump --schema contacts.schema FILE` then shows the records with the
// names of the structs' fields.
#include <chrono>
#include <cstdio>
#include <variant>

#include <tslv/tslv.hpp>

#include "contacts.h"
#include "contacts.hpp"  // generated from contacts.schema

namespace {

using namespace std::chrono;
using contacts::Phone;

contacts::AddressBook Book() {
  return {"Friends and colleagues",
          {contacts::Contact{"Ada Quill",
                             "ada@example.org",
                             sys_days{year{1990} / 4 / 1},
                             sys_days{year{2026} / 12 / 22} + 16h + 30min + 5s,
                             {{Phone::Kind{contacts::kMobile}, "+46 70 123 45 67"},
                              {Phone::Kind{contacts::kWork}, "+46 8 555 010 20"}}},
           contacts::Contact{"Jürgen Weiß",
                             "juergen@example.de",
                             sys_days{year{1975} / 11 / 30},
                             sys_days{year{2026} / 6 / 1} + 9h,
                             {{Phone::Kind{contacts::kHome}, "+49 30 901820"}}}}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mapped_contacts FILE\n");
    return 2;
  }
  try {
    const contacts::AddressBook book = Book();
    tslv::Writer writer = tslv::Writer::to_file(argv[1]);
    writer.write(book);  // the book, its contacts and their phones nested
    writer.close();

    // A record that no field takes is refused rather than stepped over.
    tslv::Reader reader = tslv::Reader::from_file(argv[1]);
    for (const contacts::AddressBook& read :
         reader.records<contacts::AddressBook>(tslv::Unmapped::refuse)) {
      std::printf("%s\n", read.title.c_str());
      for (const auto& entry : read.contacts) {
        const auto* contact = std::get_if<contacts::Contact>(&entry);
        if (contact == nullptr) continue;  // a phone outside a contact
        std::printf("  %s <%s>, born %s, last call %s\n", contact->name.c_str(),
                    contact->email.c_str(), contacts::DateText(contact->birthday).c_str(),
                    contacts::TimeText(contact->last_call).c_str());
        for (const Phone& phone : contact->phones) {
          std::printf("    %s %s\n", contacts::PhoneKindName(static_cast<int>(phone.kind)),
                      phone.number.c_str());
        }
      }
      if (!(read == book)) {
        std::fprintf(stderr, "mapped_contacts: read back otherwise than written\n");
        return 1;
      }
    }
    return 0;
  } catch (const tslv::Error& error) {
    std::fprintf(stderr, "mapped_contacts: %s\n", error.what());
    return 1;
  }
}
