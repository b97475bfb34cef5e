// Writes the samples of sample files as the files of a corpus folder, one input
// a file, for libFuzzer to start from.
//
//   fuzz_sample_corpus OUT-FOLDER fuzz/samples/reader.hex...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/sample_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " OUT-FOLDER SAMPLES.hex...\n";
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<tslv::fuzz::Sample> samples;
    std::string error;
    if (!tslv::fuzz::ReadSampleFile(argv[i], &samples, &error)) {
      std::cerr << error << "\n";
      return 2;
    }
    for (const tslv::fuzz::Sample& sample : samples) {
      std::ofstream out(folder / ("sample-" + sample.name), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(sample.bytes.data()),
                static_cast<std::streamsize>(sample.bytes.size()));
      if (!out) {
        std::cerr << (folder / sample.name).string() << ": cannot be written\n";
        return 1;
      }
      ++written;
    }
  }
  std::cout << written << " samples in " << folder.string() << "\n";
  return 0;
}
