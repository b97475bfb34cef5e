// Runs inputs through a fuzz target's entry point without the fuzzer: the
// samples of the given sample files, and any files or folders of inputs (a
// corpus, or a reproducer libFuzzer kept). A failed check aborts with the
// input as hex.
//
//   fuzz_reader_replay fuzz/samples/reader.hex [corpus-folder|input-file]...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/sample_file.h"

namespace {

void RunOne(const std::vector<std::uint8_t>& bytes) {
  // A copy of its own, so that a read past the input's end is seen.
  std::vector<std::uint8_t> copy(bytes);
  LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

bool RunFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  RunOne(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " SAMPLES.hex|INPUT|FOLDER...\n";
    return 2;
  }
  std::size_t inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (path.extension() == ".hex") {
      std::vector<tslv::fuzz::Sample> samples;
      std::string error;
      if (!tslv::fuzz::ReadSampleFile(path.string(), &samples, &error)) {
        std::cerr << error << "\n";
        return 2;
      }
      for (const tslv::fuzz::Sample& sample : samples) {
        RunOne(sample.bytes);
        ++inputs;
      }
    } else if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file() && RunFile(entry.path())) ++inputs;
      }
    } else if (RunFile(path)) {
      ++inputs;
    } else {
      std::cerr << argv[i] << ": cannot be read\n";
      return 2;
    }
  }
  std::cout << inputs << " inputs ran clean\n";
  return 0;
}
