// The dump engine: walks TSLV data through the component and reports what
// it holds to a text or JSON writer. What the command-line tool, the tests
// and the fuzz target drive.
#ifndef TSLV_TOOLS_INSPECT_DUMP_H_
#define TSLV_TOOLS_INSPECT_DUMP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <tslv/tslv.h>

#include "tools/inspect/schema.h"
#include "tools/inspect/selection.h"

namespace tslv::inspect {

enum class DumpFormat { kText, kJson };

// Part of the data. Offsets shown stay those of the whole data; record
// paths count from the first record at `offset`.
struct DumpSelection {
  std::uint64_t offset = 0;             // where the walk begins
  std::optional<std::uint64_t> length;  // the most bytes it reads
  std::vector<PathStep> record;         // one record and what is inside it
  // Levels of nested records opened below the top level, or below
  // `record`; deeper ones are shown as the bytes of the record around them.
  std::optional<std::size_t> depth;
  std::optional<std::size_t> count;  // the first top-level records only
};

// The selection's record is not in the data, or one of another type is there.
class NoSuchRecord : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DumpOptions {
  DumpFormat format = DumpFormat::kText;
  const Schema* schema = nullptr;  // optional
  DumpSelection selection;
  bool color = false;  // the tree's parts in ANSI colours; JSON has none
  // Each problem, one line: "at offset 418 (0x1A2) in 3[2]/7[6]: ...".
  std::function<void(const std::string&)> problem;
  // Now and then, the offset the dump has reached.
  std::function<void(std::uint64_t)> progress;
};

// Dumps the data of `data` from its first byte to `out`; `data` is read
// with Read and Seek and may be a file, memory or a spooled pipe. Returns
// the number of problems found: 0 when the data is whole and fits the
// schema. Failures of the stream count as problems. Throws NoSuchRecord,
// once the sink is finished, when the selection's record is not there.
std::size_t Dump(IStream* data, const DumpOptions& options, std::ostream& out);

// The same over bytes in memory.
std::size_t DumpBytes(std::span<const std::uint8_t> data, const DumpOptions& options,
                      std::ostream& out);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_DUMP_H_
