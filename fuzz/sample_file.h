// The sample files: one input a line, as hex, in the tree beside the targets.
//
//   # a comment
//   name: 40 05 01 41 | 00 00 01 2C      two hex digits a byte; '|' and
//     41*300                             spaces only help the eye; XX*N is N
//                                        bytes XX; an indented line goes on
//                                        with the input above it
#ifndef TSLV_FUZZ_SAMPLE_FILE_H_
#define TSLV_FUZZ_SAMPLE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tslv::fuzz {

struct Sample {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The samples of a file; false with a message when it cannot be read.
bool ReadSampleFile(const std::string& path, std::vector<Sample>* samples, std::string* error);

}  // namespace tslv::fuzz

#endif  // TSLV_FUZZ_SAMPLE_FILE_H_
