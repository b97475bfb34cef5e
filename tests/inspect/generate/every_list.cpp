// Every form of counted list, written through the header generated from
// every_list.schema: see round_trip.h.
#include <chrono>

#include "every_list.hpp"
#include "tests/inspect/generate/round_trip.h"

namespace {

using namespace std::chrono;

// Fills one Book with lists of plain values and of nested structs, which main passes to RoundTrip
// for writing or comparison.
Book Sample() {
  Book book;
  book.title = "every list";
  // Bo has no phones, so an empty list is written too; Ada's two keep Phone in the dump, where
  // RoundTrip requires every struct named in main to appear.
  book.contacts = {{"Ada",
                    sys_days{year{1990} / 4 / 1},
                    {{Phone::Kind{2}, "+46 70"}, {Phone::Kind{1}, "+46 8"}},
                    "two phones"},
                   {"Bo", sys_days{year{1975} / 11 / 30}, {}, "none"}};
  book.numbers = {1, -2, 70000};
  book.pairs = {{{0, 1}}, {{2, 3}}};
  book.kinds = {Book::Kinds{0}, Book::Kinds{300}};
  book.words = {"one", "", "drei"};
  book.marks = {{{720, 360}}};
  book.ratios = {0.5};
  book.widths = {{1440}, {0}};
  book.days = {sys_days{year{2000} / 2 / 29}};
  book.moments = {sys_days{year{2026} / 12 / 22} + 16h};
  book.end = "the end";
  return book;
}

}  // namespace

int main(int argc, char** argv) {
  return generated_test::RoundTrip<Book, Book, Contact, Phone, Mark>(argc, argv, Sample());
}
