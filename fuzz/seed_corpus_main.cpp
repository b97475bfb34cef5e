// Writes the seeds of seed files as the files of a corpus folder, one input
// a file, for libFuzzer to start from.
//
//   fuzz_seed_corpus OUT-FOLDER fuzz/seeds/reader.hex...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/seed_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT-FOLDER SEEDS.hex...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<tslv::fuzz::Seed> seeds;
    std::string error;
    if (!tslv::fuzz::ReadSeedFile(argv[i], &seeds, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    for (const tslv::fuzz::Seed& seed : seeds) {
      std::ofstream out(folder / ("seed-" + seed.name), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
      if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", (folder / seed.name).c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%d seeds in %s\n", written, folder.c_str());
  return 0;
}
