// The dump engine: walks TSLV data through the component and reports what
// it holds to a text or JSON writer. What the command-line tool, the tests
// and the fuzz target drive.
#ifndef TSLV_TOOLS_INSPECT_DUMP_H_
#define TSLV_TOOLS_INSPECT_DUMP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include <tslv/tslv.h>

#include "tools/inspect/schema.h"

namespace tslv::inspect {

enum class DumpFormat { kText, kJson };

struct DumpOptions {
  DumpFormat format = DumpFormat::kText;
  const Schema* schema = nullptr;  // optional
  // Each problem, one line: "record 3 > record 7 at offset 0x1A2: ...".
  std::function<void(const std::string&)> problem;
  // Now and then, the offset the dump has reached.
  std::function<void(std::uint64_t)> progress;
};

// Dumps the data of `data` from its first byte to `out`; `data` is read
// with Read and Seek and may be a file, memory or a spooled pipe. Returns
// the number of problems found: 0 when the data is whole and fits the
// schema. Failures of the stream count as problems.
std::size_t Dump(IStream* data, const DumpOptions& options, std::ostream& out);

// The same over bytes in memory.
std::size_t DumpBytes(std::span<const std::uint8_t> data, const DumpOptions& options,
                      std::ostream& out);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_DUMP_H_
