/*
 * Parses the text form of fuzz inputs into named byte vectors. ReadSampleFile takes the file line
 * by line: an unindented line opens a new sample, an indented one extends the last, and AppendWord
 * decodes each word onto that sample's bytes with Nibble's help. Parsing stops at the first bad
 * line, and samples already appended stay in the caller's vector.
 */
#include "fuzz/sample_file.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tslv::fuzz {
namespace {

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One word: hex digit pairs, or a pair with a repeat count.
bool AppendWord(const std::string& word, std::vector<std::uint8_t>* bytes) {
  // Without a star, find gives npos and substr takes the whole word. The repeat covers all the
  // pairs before the star: 4142*2 gives 41 42 41 42.
  const std::size_t star = word.find('*');
  const std::string digits = word.substr(0, star);
  if (digits.empty() || digits.size() % 2 != 0) return false;
  std::vector<std::uint8_t> run;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = Nibble(digits[i]);
    const int low = Nibble(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    run.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  long count = 1;
  if (star != std::string::npos) {
    char* end = nullptr;
    count = std::strtol(word.c_str() + star + 1, &end, 10);
    // A number too large for long comes back from strtol as LONG_MAX, so the 1048576 limit rejects
    // it too.
    if (*end != '\0' || count < 0 || count > 1 << 20) return false;
  }
  for (long i = 0; i < count; ++i) bytes->insert(bytes->end(), run.begin(), run.end());
  return true;
}

}  // namespace

bool ReadSampleFile(const std::string& path, std::vector<Sample>* samples, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = path + ": cannot be opened";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    // Counting '\r' as blank lets empty lines with CRLF endings be skipped.
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string text = line.substr(first);
    if (first == 0) {
      const std::size_t colon = text.find(':');
      if (colon == std::string::npos) {
        *error = path + ":" + std::to_string(number) + ": a sample begins with its name and ':'";
        return false;
      }
      const std::string name = text.substr(0, colon);
      // The corpus writer builds file names from these names, so path separators must not get
      // through.
      for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') {
          *error =
              path + ":" + std::to_string(number) + ": a name of letters, digits, '-', '_', '.'";
          return false;
        }
      }
      samples->push_back(Sample{name, {}});
      text = text.substr(colon + 1);
    } else if (samples->empty()) {
      *error = path + ":" + std::to_string(number) + ": an indented line with no sample above it";
      return false;
    }
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
      // Only a '|' standing alone is skipped; 40|05 reaches AppendWord as one word and fails.
      if (word == "|") continue;
      if (!AppendWord(word, &samples->back().bytes)) {
        *error = path + ":" + std::to_string(number) + ": '" + word + "' is not hex";
        return false;
      }
    }
  }
  return true;
}

}  // namespace tslv::fuzz
