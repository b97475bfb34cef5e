// What a dump finds, in the order it finds it, for a text or a JSON writer.
#ifndef TSLV_TOOLS_INSPECT_DUMP_SINK_H_
#define TSLV_TOOLS_INSPECT_DUMP_SINK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tslv/wire/header.h>

#include "tools/inspect/value_forms.h"

namespace tslv::inspect {

struct RecordInfo {
  std::uint64_t offset = 0;  // of the header's first byte
  std::string_view path;     // as a place is named: 3[2]/4[0]
  std::uint16_t type = 0;
  std::uint16_t schema = 0;
  std::uint32_t length = 0;  // of the value area
  std::span<const std::uint8_t> header;
  wire::HeaderLayout layout{};  // which fields the header has, and how wide
  bool string_length = false;   // the header's string-length flag
  bool writer_form = true;      // the header is what the writer makes of these values
  std::string_view name;        // from the schema
};

// What follows a record's header.
enum class Content {
  kNone,     // an empty value area
  kBytes,    // bytes that are no records
  kRecords,  // records that fill the area exactly
  kValues,   // values as the schema describes them
  kCut,      // the data ends inside the area: its bytes as far as they go
};

struct ValueInfo {
  std::uint64_t offset = 0;
  Form form = Form::kByte;
  std::string_view name;
};

// A counted list: its count, then its items.
struct ListInfo {
  Form count_form = Form::kByte;
  const Json* count = nullptr;
  // Its count's bytes, where they are not what the writer makes of it.
  const std::vector<std::uint8_t>* count_bytes = nullptr;
  bool records = false;  // items are records, not values
};

class DumpSink {
 public:
  virtual ~DumpSink() = default;

  // A record, its content (Bytes, nested BeginRecord ..., or the value
  // calls), then EndRecord, with the problem of a cut record or of one
  // of another type than the list it stands in counts.
  virtual void BeginRecord(const RecordInfo& record, Content content) = 0;
  virtual void EndRecord(const std::string* problem) = 0;
  // Bytes of the current record, raw value or raw stretch, in order.
  virtual void Bytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

  // A decoded value; `bytes` when its bytes are not what the writer makes
  // of the value, so that only they give back the data.
  virtual void Value(const ValueInfo& value, const Json& decoded,
                     const std::vector<std::uint8_t>* bytes, const std::string* problem) = 0;
  // A block, or bytes that do not fit the schema: Bytes follow.
  virtual void BeginRawValue(const ValueInfo& value) = 0;
  virtual void EndRawValue(const std::string* problem) = 0;
  // Nested records that the schema announces: BeginRecord ... follow.
  virtual void BeginRecordsValue(const ValueInfo& value) = 0;
  virtual void EndRecordsValue() = 0;
  // A counted list: its items follow, as values (Value or raw values) or as
  // records (BeginRecord ...), then EndList with the list's problem.
  virtual void BeginList(const ValueInfo& value, const ListInfo& list) = 0;
  virtual void EndList(const std::string* problem) = 0;

  // Bytes where a record should begin but none can: Bytes follow.
  virtual void BeginRaw(std::uint64_t offset) = 0;
  virtual void EndRaw(const std::string& problem) = 0;

  virtual void Finish() = 0;
};

// `color`: record headers, offsets, values and problems in ANSI colours.
std::unique_ptr<DumpSink> MakeTextSink(std::ostream& out, bool color = false);
std::unique_ptr<DumpSink> MakeJsonSink(std::ostream& out);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_DUMP_SINK_H_
