// Turns the address book of write_contacts into JSON on standard output:
//   contacts_to_json FILE
// Records the address book does not know come out as their type, offset
// and length.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>
#include <tslv/tslv.hpp>

#include "contacts.h"

namespace {

// main walks the top-level records and, inside each address book, its children, building one JSON
// tree that is printed after the walk is done. Contact fills in one person with the phones, and
// UnknownRecord stands in at all three levels for a type not expected there. The reads must keep
// the order in which write_contacts writes the fields.
nlohmann::json UnknownRecord(const tslv::Record& record) {
  return {{"type", record.type()},
          {"schema", record.schema()},
          {"offset", record.offset()},
          {"length", record.length()}};
}

nlohmann::json Contact(const tslv::Record& record) {
  nlohmann::json contact;
  contact["name"] = record.read_utf8();
  contact["email"] = record.read_utf8();
  contact["birthday"] = contacts::DateText(record.read_date());
  contact["last_call"] = contacts::TimeText(record.read_date_time());
  // A contact without phones, such as the last one write_contacts writes, still gets an empty
  // list; without this line the key would be missing.
  contact["phones"] = nlohmann::json::array();
  for (const tslv::Record& phone : record.children()) {
    if (phone.type() != contacts::kPhone) {
      contact["phones"].push_back(UnknownRecord(phone));
      continue;
    }
    // The kind comes before the number in the record. A value outside the enumeration, say 7,
    // comes out as "other".
    const int kind = phone.read_enum();
    contact["phones"].push_back(
        {{"kind", contacts::PhoneKindName(kind)}, {"number", phone.read_utf8()}});
  }
  return contact;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: contacts_to_json FILE\n");
    return 2;
  }
  try {
    tslv::Reader reader = tslv::Reader::from_file(argv[1]);
    nlohmann::json books = nlohmann::json::array();
    for (const tslv::Record& record : reader.records()) {
      if (record.type() != contacts::kAddressBook) {
        books.push_back(UnknownRecord(record));
        continue;
      }
      nlohmann::json book;
      book["title"] = record.read_utf8();
      book["contacts"] = nlohmann::json::array();
      for (const tslv::Record& contact : record.children()) {
        book["contacts"].push_back(contact.type() == contacts::kContact ? Contact(contact)
                                                                        : UnknownRecord(contact));
      }
      books.push_back(book);
    }
    // A tslv::Error thrown during the walk skips this line, so no partial JSON is printed.
    std::cout << books.dump(2) << "\n";
    return 0;
  } catch (const tslv::Error& error) {
    std::fprintf(stderr, "contacts_to_json: %s\n", error.what());
    return 1;
  }
}
