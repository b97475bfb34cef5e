// The seed files: one input a line, as hex, in the tree beside the targets.
//
//   # a comment
//   name: 40 05 01 41 | 00 00 01 2C      two hex digits a byte; '|' and
//     41*300                             spaces only help the eye; XX*N is N
//                                        bytes XX; an indented line goes on
//                                        with the input above it
#ifndef TSLV_FUZZ_SEED_FILE_H_
#define TSLV_FUZZ_SEED_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tslv::fuzz {

struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The seeds of a file; false with a message when it cannot be read.
bool ReadSeedFile(const std::string& path, std::vector<Seed>* seeds, std::string* error);

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_SEED_FILE_H_
