// Writes the seeds of seed files as the files of a corpus folder, one input
// a file, for libFuzzer to start from.
//
//   fuzz_seed_corpus OUT-FOLDER fuzz/seeds/reader.hex...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/seed_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " OUT-FOLDER SEEDS.hex...\n";
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<tslv::fuzz::Seed> seeds;
    std::string error;
    if (!tslv::fuzz::ReadSeedFile(argv[i], &seeds, &error)) {
      std::cerr << error << "\n";
      return 2;
    }
    for (const tslv::fuzz::Seed& seed : seeds) {
      std::ofstream out(folder / ("seed-" + seed.name), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
      if (!out) {
        std::cerr << (folder / seed.name).string() << ": cannot be written\n";
        return 1;
      }
      ++written;
    }
  }
  std::cout << written << " seeds in " << folder.string() << "\n";
  return 0;
}
