// Every form but counted lists, and values that may be none, written through
// the header generated from every_form.schema: see round_trip.h.
#include <chrono>

#include "every_form.hpp"
#include "tests/inspect/generate/round_trip.h"

namespace {

using namespace std::chrono;

// Builds one Folder with a record of each other struct inside it, which main hands to RoundTrip to
// be written, or to be compared with what is read back.
Folder Sample() {
  Values values;
  values.flags = 0xAB;
  values.letter = 'A';
  values.delta = -5;
  values.low = -300;
  values.count = 65000;
  values.big = -70000;
  values.size = 4000000000u;
  values.ratio = 3.25;
  values.kind = Values::Kind{7};
  values.short_count = {5};
  values.long_count = {100000};
  values.width = {1440};
  values.origin = {720, 360};
  values.extent = {11906, 16838};
  values.margins = {300, 100, 400, 200};
  values.text = "Grüße, こんにちは";
  values.day = sys_days{year{2000} / 2 / 29};
  values.clock = 13h + 45min + 30s;
  values.moment = sys_days{year{2026} / 12 / 22} + 16h + 30min + 5s;
  values.magic = {0xDE, 0xAD, 0xBE, 0xEF};
  values.samples = {1, -2, 70000};
  // The three Notes lose their optional fields from the end, first none, then the day, then both,
  // so the dump must show three, two and one names.
  return Folder{"every form",
                {values, Bytes{9, {1, 2, 3}}, Pairs{{{{0, 1}}, {{2, 3}}}}, Ratios{{0.5, -1e300}},
                 Note{"first", 5, sys_days{year{2027} / 1 / 2}}, Note{"second", 7, std::nullopt},
                 Note{"third", std::nullopt, std::nullopt}}};
}

}  // namespace

// Folder is given twice: as the type read at the top level, and among the structs the dump must
// show.
int main(int argc, char** argv) {
  return generated_test::RoundTrip<Folder, Folder, Values, Bytes, Pairs, Ratios, Note>(argc, argv,
                                                                                       Sample());
}
