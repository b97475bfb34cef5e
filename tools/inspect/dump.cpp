// The walk: every record at the top level; inside a record, the records
// that fill its value area exactly, the values its schema describes, or
// its bytes. Each area of records is read by a component instance of its
// own over a stream that ends where the area ends, so that nothing a lying
// length says can send a read beyond it. A record's values are decoded
// from its bytes with the wire core, which reads them as the component's
// loads do, within the record's own bytes.
#include "tools/inspect/dump.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include <tslv/hresult_text.h>
#include <tslv/wire/header.h>
#include <tslv/wire/place.h>
#include <tslv/wire/reader.h>

#include "tools/inspect/area_stream.h"
#include "tools/inspect/component.h"
#include "tools/inspect/dump_sink.h"
#include "tools/inspect/prefix_stream.h"
#include "tools/inspect/read_only_stream.h"
#include "tools/inspect/selection.h"
#include "tools/inspect/text.h"

namespace tslv::inspect {
namespace {

// Deeper records are shown as bytes: the walk recurses once per level.
constexpr std::size_t kMaxDepth = 200;
constexpr ULONG kChunk = 64 * 1024;
constexpr std::uint64_t kProgressStep = 4u << 20;
// No form but a string takes more than a rectangle of long twips.
constexpr std::uint64_t kLongestFixed = 16;

struct Area {
  std::uint64_t start = 0;
  std::uint64_t size = 0;  // kToTheEnd at the top level
  bool bounded() const { return size != kToTheEnd; }
};

// A failure of the stream or the component that ends the walk.
struct WalkFailure {
  std::uint64_t offset;
  HRESULT hr;
};

std::string ByteCount(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

void Seek(IStream* stream, std::uint64_t position, std::uint64_t offset_for_failure) {
  LARGE_INTEGER move;
  move.QuadPart = static_cast<LONGLONG>(position);
  const HRESULT hr = stream->Seek(move, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) throw WalkFailure{offset_for_failure, hr};
}

// Passes on what the walk finds only while open: the walk goes through
// the records around a selected one without showing them.
class Gate final : public DumpSink {
 public:
  Gate(DumpSink& sink, bool open) : sink_(sink), open_(open) {}
  bool open() const { return open_; }
  void set_open(bool open) { open_ = open; }

  void BeginRecord(const RecordInfo& record, Content content) override {
    if (open_) sink_.BeginRecord(record, content);
  }
  void EndRecord(const std::string* problem) override {
    if (open_) sink_.EndRecord(problem);
  }
  void Bytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (open_) sink_.Bytes(offset, bytes);
  }
  void Value(const ValueInfo& value, const Json& decoded, const std::vector<std::uint8_t>* bytes,
             const std::string* problem) override {
    if (open_) sink_.Value(value, decoded, bytes, problem);
  }
  void BeginRawValue(const ValueInfo& value) override {
    if (open_) sink_.BeginRawValue(value);
  }
  void EndRawValue(const std::string* problem) override {
    if (open_) sink_.EndRawValue(problem);
  }
  void BeginRecordsValue(const ValueInfo& value) override {
    if (open_) sink_.BeginRecordsValue(value);
  }
  void EndRecordsValue() override {
    if (open_) sink_.EndRecordsValue();
  }
  void BeginList(const ValueInfo& value, const ListInfo& list) override {
    if (open_) sink_.BeginList(value, list);
  }
  void EndList(const std::string* problem) override {
    if (open_) sink_.EndList(problem);
  }
  void BeginRaw(std::uint64_t offset) override {
    if (open_) sink_.BeginRaw(offset);
  }
  void EndRaw(const std::string& problem) override {
    if (open_) sink_.EndRaw(problem);
  }
  void Finish() override { sink_.Finish(); }

 private:
  DumpSink& sink_;
  bool open_;
};

class Walker {
 public:
  Walker(IStream* data, const DumpOptions& options, DumpSink& sink)
      : data_(data),
        options_(options),
        selection_(options.selection),
        sink_(sink, selection_.record.empty()) {}

  std::size_t Run() {
    try {
      WalkRecords(Area{selection_.offset, kToTheEnd}, 0);
    } catch (const WalkFailure& failure) {
      Report(failure.offset, "reading failed: " + DescribeHresult(failure.hr));
    } catch (const ComponentError& error) {
      Report(0, error.what());
    }
    sink_.Finish();
    return problems_;
  }

  bool found() const { return found_; }
  const std::string& there() const { return there_; }

 private:
  ISTSLV3* Reader(std::size_t depth) {
    while (readers_.size() <= depth) readers_.push_back(CreateComponent());
    return readers_[depth].get();
  }

  void Check(HRESULT hr, std::uint64_t offset) {
    if (FAILED(hr)) throw WalkFailure{offset, hr};
  }

  // Problems of the records around a selected one are not its problems.
  void Problem(std::uint64_t offset, const std::string& what) {
    if (sink_.open()) Report(offset, what);
  }

  void Report(std::uint64_t offset, const std::string& what) {
    ++problems_;
    if (!options_.problem) return;
    std::string message = "at offset " + wire::OffsetText(offset);
    if (!path_text_.empty()) message += " in " + path_text_;
    options_.problem(message + ": " + what);
  }

  // Steps into a record, `have_type` false where its type did not arrive.
  void Enter(bool have_type, std::uint16_t type, std::uint64_t index) {
    path_.push_back(PathStep{type, index});
    path_marks_.push_back(path_text_.size());
    wire::AppendPathStep(path_text_, have_type, type, index);
  }

  void Leave() {
    path_.pop_back();
    path_text_.resize(path_marks_.back());
    path_marks_.pop_back();
  }

  void Progress(std::uint64_t offset) {
    if (!options_.progress || offset < next_progress_) return;
    options_.progress(offset);
    next_progress_ = offset + kProgressStep;
  }

  std::vector<std::uint8_t> ReadBytes(std::uint64_t offset, ULONG size) {
    std::vector<std::uint8_t> bytes(size);
    ULONG delivered = 0;
    Check(ReadAt(data_, offset, bytes.data(), size, &delivered), offset);
    bytes.resize(delivered);
    return bytes;
  }

  // How many of `wanted` bytes from `start` the data holds. An area inside
  // a record is whole: its record was. At the top level a probe of the
  // last byte answers, and only where it finds none is the size asked for,
  // which a pipe knows only once it has ended.
  std::uint64_t Available(std::uint64_t start, std::uint64_t wanted, const Area& area) {
    if (wanted == 0) return 0;
    if (area.bounded()) {
      const std::uint64_t end = area.start + area.size;
      return start >= end ? 0 : std::min(wanted, end - start);
    }
    BYTE last = 0;
    ULONG got = 0;
    Check(ReadAt(data_, start + wanted - 1, &last, 1, &got), start);
    if (got == 1) return wanted;
    STATSTG stat{};
    Check(data_->Stat(&stat, STATFLAG_NONAME), start);
    const std::uint64_t size = stat.cbSize.QuadPart;
    return size > start ? std::min(wanted, size - start) : 0;
  }

  // Whether the area holds whole records and nothing else.
  bool Tiles(const Area& area) {
    if (!scanner_) scanner_ = CreateComponent();
    ComPtr<IStream> stream = MakeAreaStream(data_, area.start, area.size);
    Check(scanner_->init(stream.get()), area.start);
    std::uint64_t position = 0;
    while (position < area.size) {
      Seek(stream.get(), position, area.start + position);
      TSLVHeaderDataTag header{};
      VARIANT_BOOL end = VARIANT_FALSE;
      if (FAILED(scanner_->readHeader(&header, &end)) || end != VARIANT_FALSE) return false;
      const std::uint64_t record = std::uint64_t{header.headerLength} + header.byteValueLength;
      if (record > area.size - position) return false;
      position += record;
    }
    return true;
  }

  // The records of an area, or the first `most` of them, indexed from
  // `first`. Returns how many were whole, and sets `end` to where they end:
  // the end of the area after a cut one, whose bytes go that far.
  std::uint64_t WalkRecords(const Area& area, std::size_t depth, std::uint64_t first = 0,
                            std::uint64_t most = UINT64_MAX, std::uint64_t* end_at = nullptr,
                            const SchemaItem* list = nullptr) {
    ISTSLV3* reader = Reader(depth);
    ComPtr<IStream> stream = MakeAreaStream(data_, area.start, area.size);
    Check(reader->init(stream.get()), area.start);
    std::uint64_t position = 0;
    std::uint64_t walked = 0;
    const auto stop = [&](bool cut) {
      if (end_at != nullptr) *end_at = area.start + (cut ? area.size : position);
      return walked;
    };
    for (std::uint64_t index = first;; ++index) {
      if (done_ || (area.bounded() && position >= area.size) || walked == most) return stop(false);
      if (path_.empty() && selection_.count && index >= *selection_.count) return stop(false);
      const std::uint64_t offset = area.start + position;
      Seek(stream.get(), position, offset);
      TSLVHeaderDataTag header{};
      VARIANT_BOOL end = VARIANT_FALSE;
      Check(reader->readHeader(&header, &end), offset);
      if (end != VARIANT_FALSE) {
        CutHeader(offset, area, index);
        return stop(true);
      }
      Enter(true, header.recordType, index);
      const std::vector<std::uint8_t> header_bytes = ReadBytes(offset, header.headerLength);
      RecordInfo info;
      info.offset = offset;
      info.path = path_text_;
      info.type = header.recordType;
      info.schema = header.schema;
      info.length = header.byteValueLength;
      info.header = header_bytes;
      const wire::RecordHeader decoded = wire::DecodeFrom(header_bytes).header;
      info.layout = wire::HeaderLayout::Of(wire::DecodeFixed16(header_bytes.data()));
      info.string_length = decoded.string_length;
      info.writer_form = !decoded.string_length && info.layout == wire::HeaderLayout::For(decoded);
      const RecordSchema* entry =
          options_.schema != nullptr ? options_.schema->Find(info.type, info.schema) : nullptr;
      if (entry != nullptr) info.name = entry->name;
      const std::uint64_t value_start = offset + header.headerLength;
      const std::uint64_t available = Available(value_start, header.byteValueLength, area);
      const bool wanted = Wanted();
      if (available < header.byteValueLength) {
        const std::string problem = "length " + std::to_string(header.byteValueLength) + ", " +
                                    ByteCount(available) + " left";
        Problem(offset, problem);
        sink_.BeginRecord(info, Content::kCut);
        StreamBytes(value_start, available);
        sink_.EndRecord(&problem);
        if (wanted) Passed();
        Leave();
        return stop(true);
      }
      if (wanted) {
        const std::optional<std::string> foreign = Foreign(list, info);
        if (foreign) Problem(offset, *foreign);
        DumpRecord(info, entry, depth, value_start, foreign ? &*foreign : nullptr);
        Passed();
      }
      Leave();
      ++walked;
      position += std::uint64_t{header.headerLength} + header.byteValueLength;
      Progress(area.start + position);
    }
  }

  // Whether the record at path_ is shown or is on the way to the selected
  // one. The walk ends with the record on that way, or the selected one.
  bool Wanted() {
    const std::vector<PathStep>& wanted = selection_.record;
    const std::size_t level = path_.size();
    if (level > wanted.size()) return true;  // inside the selected record
    if (path_.back().index != wanted[level - 1].index) return false;
    if (path_.back().type != wanted[level - 1].type) {  // the way ends here
      there_ = path_text_;
      done_ = true;
      return false;
    }
    if (level == wanted.size()) {
      found_ = true;
      sink_.set_open(true);
    }
    return true;
  }

  // After the record on the way to the selected one, or after that one.
  void Passed() {
    if (path_.size() > selection_.record.size()) return;
    sink_.set_open(false);
    done_ = true;
  }

  // Whether the record at path_ shows its nested records: ancestors of the
  // selected record always do, since the walk goes through them.
  bool Opens() const {
    if (!selection_.depth) return true;
    const std::size_t top = std::max<std::size_t>(selection_.record.size(), 1);
    return path_.size() < top || path_.size() - top < *selection_.depth;
  }

  // Fewer bytes than a header needs; none at all is the end of the data.
  void CutHeader(std::uint64_t offset, const Area& area, std::uint64_t index) {
    const std::uint64_t left = Available(offset, 16, area);
    if (left == 0) return;
    const std::vector<std::uint8_t> bytes = ReadBytes(offset, static_cast<ULONG>(left));
    const wire::DecodedHeader decoded = wire::DecodeFrom(bytes);
    Enter(decoded.whole >= wire::HeaderPart::kType, decoded.header.type, index);
    const std::string problem = "header cut short, " + ByteCount(left) + " left";
    Problem(offset, problem);
    sink_.BeginRaw(offset);
    sink_.Bytes(offset, bytes);
    sink_.EndRaw(problem);
    Leave();
  }

  // A record of another type than the list around it counts.
  static std::optional<std::string> Foreign(const SchemaItem* list, const RecordInfo& info) {
    if (list == nullptr || !list->record_type) return std::nullopt;
    if (info.type == *list->record_type &&
        (!list->record_schema || info.schema == *list->record_schema)) {
      return std::nullopt;
    }
    std::string counted = "type " + std::to_string(*list->record_type);
    if (list->record_schema) counted += " schema " + std::to_string(*list->record_schema);
    return Described(*list) + ": a record of type " + std::to_string(info.type) + " schema " +
           std::to_string(info.schema) + " among those of " + counted;
  }

  void DumpRecord(const RecordInfo& info, const RecordSchema* entry, std::size_t depth,
                  std::uint64_t value_start, const std::string* problem) {
    const Area area{value_start, info.length};
    Content content = Content::kBytes;
    if (entry != nullptr) {
      content = Content::kValues;
    } else if (info.length == 0) {
      content = Content::kNone;
    } else if (depth + 1 < kMaxDepth && Opens() && Tiles(area)) {
      content = Content::kRecords;
    }
    sink_.BeginRecord(info, content);
    if (content == Content::kRecords) {
      WalkRecords(area, depth + 1);
    } else if (content == Content::kBytes) {
      StreamBytes(value_start, info.length);
    } else if (content == Content::kValues) {
      DecodeValues(info, *entry, depth + 1, value_start);
    }
    sink_.EndRecord(problem);
  }

  // The bytes [start, start + size), read through the component.
  void StreamBytes(std::uint64_t start, std::uint64_t size) {
    if (!bytes_reader_) bytes_reader_ = CreateComponent();
    ComPtr<IStream> stream = MakeAreaStream(data_, start, size);
    Check(bytes_reader_->init(stream.get()), start);
    StreamBytesThrough(bytes_reader_.get(), start, size);
  }

  // `size` bytes at `offset`, where `reader` stands, with its loadBlock.
  void StreamBytesThrough(ISTSLV3* reader, std::uint64_t offset, std::uint64_t size) {
    std::vector<std::uint8_t> chunk(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk)));
    while (size > 0) {
      const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(size, kChunk));
      ULONG before = 0, after = 0;
      VARIANT_BOOL end = VARIANT_FALSE;
      reader->UnreadBytesForCurRec(&before);
      Check(reader->loadBlock(chunk.data(), wanted, &end), offset);
      reader->UnreadBytesForCurRec(&after);
      const ULONG delivered = before - after;
      if (delivered == 0) throw WalkFailure{offset, STG_E_READFAULT};  // the data shrank
      sink_.Bytes(offset, std::span<const std::uint8_t>(chunk.data(), delivered));
      offset += delivered;
      size -= delivered;
      Progress(offset);
    }
  }

  // Bytes of the record being decoded, [start, start + size), read ahead
  // in chunks: values are decoded from them with no instance of the
  // component in between.
  class Window {
   public:
    Window(Walker& walker, std::uint64_t end) : walker_(walker), end_(end) {}

    // The bytes from `at` on, `wanted` of them or as many as the record
    // has; more may follow.
    std::span<const std::uint8_t> At(std::uint64_t at, std::uint64_t wanted) {
      wanted = std::min(wanted, end_ - at);
      if (at < start_ || at + wanted > start_ + bytes_.size()) {
        const auto size = static_cast<ULONG>(
            std::min<std::uint64_t>(end_ - at, std::max<std::uint64_t>(wanted, kChunk)));
        bytes_.resize(size);
        ULONG delivered = 0;
        walker_.Check(ReadAt(walker_.data_, at, bytes_.data(), size, &delivered), at);
        if (delivered < size) throw WalkFailure{at + delivered, STG_E_READFAULT};  // it shrank
        start_ = at;
      }
      return std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(at - start_));
    }

    // The bytes of a string at `at`, as far as it reaches: to its 00 byte
    // or through its byte count, or to the end of the record.
    std::span<const std::uint8_t> String(std::uint64_t at, bool counted) {
      namespace string_form = wire::string_form;
      if (counted) {
        const std::span<const std::uint8_t> count = At(at, string_form::kCountSize);
        if (count.size() < string_form::kCountSize) return count;
        return At(at, string_form::kCountSize + std::uint64_t{wire::DecodeFixed32(count.data())});
      }
      for (std::uint64_t wanted = kChunk;; wanted *= 2) {
        const std::span<const std::uint8_t> bytes = At(at, wanted);
        if (std::find(bytes.begin(), bytes.end(), string_form::kTerminator) != bytes.end() ||
            at + bytes.size() >= end_) {
          return bytes;
        }
      }
    }

   private:
    Walker& walker_;
    const std::uint64_t end_;
    std::uint64_t start_ = 0;
    std::vector<std::uint8_t> bytes_;
  };

  // Values in the order the schema gives, decoded from the record's bytes;
  // strings in the form the header's flag says.
  void DecodeValues(const RecordInfo& info, const RecordSchema& entry, std::size_t depth,
                    std::uint64_t value_start) {
    const std::uint64_t area_end = value_start + info.length;
    Window window(*this, area_end);
    std::uint64_t position = value_start;
    std::size_t nested = 0;  // records so far, which number those after them
    for (const SchemaItem& item : entry.items) {
      if ((item.repeat || item.optional) && position >= area_end) continue;
      do {
        const ValueInfo value{position, item.form, item.name};
        const std::uint64_t left = area_end - position;
        if (left == 0 && !item.repeat && item.form != Form::kRecords) {
          const std::string problem = "the record ends before " + Described(item);
          Problem(position, problem);
          sink_.BeginRawValue(value);
          sink_.EndRawValue(&problem);
          return;
        }
        if (item.count_form) {
          if (!DecodeList(window, info, item, depth, area_end, &nested, &position)) return;
          break;
        }
        if (item.form == Form::kRecords) {
          if (!Opens()) {  // shown as bytes, which are what they are: no problem
            sink_.BeginRawValue(value);
            CopyBytes(window, position, left);
            sink_.EndRawValue(nullptr);
            return;
          }
          sink_.BeginRecordsValue(value);
          if (depth < kMaxDepth) {
            WalkRecords(Area{position, left}, depth + 1, nested);
          } else {
            Unfit(value, left, "records nested too deep to show");
          }
          sink_.EndRecordsValue();
          return;
        }
        if (item.form == Form::kBlock) {
          const std::uint64_t count = item.count == 0 ? left : item.count;
          if (count > left) {
            Unfit(
                value, left,
                Described(item) + " needs " + ByteCount(count) + ", " + ByteCount(left) + " left");
            return;
          }
          sink_.BeginRawValue(value);
          CopyBytes(window, position, count);
          sink_.EndRawValue(nullptr);
          position += count;
          continue;
        }
        if (!DecodeOne(window, info, item, value, left, &position)) return;
      } while (item.repeat && position < area_end);
    }
    if (position < area_end) {
      Unfit(ValueInfo{position, Form::kBlock, ""}, area_end - position,
            ByteCount(area_end - position) + " beyond what the schema describes");
    }
  }

  // A counted list: its count, then that many values, blocks or records.
  // False when the record ends before them, whose bytes are then shown.
  bool DecodeList(Window& window, const RecordInfo& info, const SchemaItem& item, std::size_t depth,
                  std::uint64_t area_end, std::size_t* nested, std::uint64_t* position) {
    const ValueInfo value{*position, item.form, item.name};
    ValueRead& read = reads_[static_cast<std::size_t>(*item.count_form)];
    DecodeValue(*item.count_form, window.At(*position, kLongestFixed), false, &read);
    if (read.fault != ValueRead::Fault::kNone) {
      Unfit(value, area_end - *position,
            Described(item) + ": its count needs more than the " + ByteCount(area_end - *position) +
                " left");
      return false;
    }
    const Json count = read.value;
    const std::span<const std::uint8_t> raw = window.At(*position, read.size).first(read.size);
    const std::vector<std::uint8_t> count_bytes(raw.begin(), raw.end());
    // Records not opened are shown as the bytes they take, a value.
    const bool opened = Opens() && depth < kMaxDepth;
    ListInfo list{*item.count_form, &count, read.as_written ? nullptr : &count_bytes,
                  item.form == Form::kRecords && opened};
    sink_.BeginList(value, list);
    *position += read.size;
    const std::int64_t wanted = count.get<std::int64_t>();
    std::uint64_t done = 0;
    bool whole = true;
    bool reported = false;  // the item that did not fit says why
    if (wanted > 0 && item.form == Form::kRecords) {
      const Area area{*position, area_end - *position};
      if (!opened) {
        whole = RecordsAsBytes(window, area, static_cast<std::uint64_t>(wanted), &done, position);
      } else {
        done = WalkRecords(area, depth + 1, *nested, static_cast<std::uint64_t>(wanted),
                           position, &item);
        *nested += done;
      }
    } else if (item.form != Form::kRecords) {
      SchemaItem each = item;  // named as the list, in what is said of it
      each.count_form.reset();
      for (; done < static_cast<std::uint64_t>(std::max<std::int64_t>(wanted, 0)) && whole &&
             *position < area_end;
           ++done) {
        const std::uint64_t left = area_end - *position;
        const ValueInfo at{*position, item.form, ""};
        if (item.form == Form::kBlock) {
          if (item.count > left) {
            Unfit(at, left,
                  Described(item) + ": a block needs " + ByteCount(item.count) + ", " +
                      ByteCount(left) + " left");
            whole = false;
            reported = true;
            break;
          }
          sink_.BeginRawValue(at);
          CopyBytes(window, *position, item.count);
          sink_.EndRawValue(nullptr);
          *position += item.count;
        } else {
          whole = DecodeOne(window, info, each, at, left, position);
          reported = !whole;
          if (!whole) break;
        }
      }
    }
    std::optional<std::string> problem;
    if (wanted < 0) {
      problem = Described(item) + ": a count of " + std::to_string(wanted);
    } else if (done < static_cast<std::uint64_t>(wanted) && !reported) {
      problem = Described(item) + ": a count of " + std::to_string(wanted) +
                ", the record ends after " + std::to_string(done);
    }
    if (problem) Problem(value.offset, *problem);
    sink_.EndList(problem ? &*problem : nullptr);
    return whole && done == static_cast<std::uint64_t>(std::max<std::int64_t>(wanted, 0));
  }

  // Up to `wanted` records of an area shown as the bytes they take, their
  // headers read to find their ends. False where one is cut: the rest of
  // the area is then shown.
  bool RecordsAsBytes(Window& window, const Area& area, std::uint64_t wanted, std::uint64_t* done,
                      std::uint64_t* position) {
    const std::uint64_t end = area.start + area.size;
    std::uint64_t at = area.start;
    bool whole = true;
    for (; *done < wanted && at < end; ++*done) {
      wire::Reader reader(window.At(at, wire::kMaxHeaderSize));
      wire::RecordHeader header{};
      std::size_t size = 0;
      if (!reader.ReadHeader(&header, &size) || header.length > end - at - size) {
        whole = false;
        at = end;
        break;
      }
      at += size + header.length;
    }
    const ValueInfo value{area.start, Form::kRecords, ""};
    sink_.BeginRawValue(value);
    CopyBytes(window, area.start, at - area.start);
    sink_.EndRawValue(nullptr);
    *position = at;
    return whole;
  }

  // `size` bytes at `offset`, which the record holds, to the sink.
  void CopyBytes(Window& window, std::uint64_t offset, std::uint64_t size) {
    while (size > 0) {
      const std::span<const std::uint8_t> bytes =
          window.At(offset, std::min<std::uint64_t>(size, kChunk))
              .first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk)));
      sink_.Bytes(offset, bytes);
      offset += bytes.size();
      size -= bytes.size();
      Progress(offset);
    }
  }

  // One value decoded; false when the record cannot hold it.
  bool DecodeOne(Window& window, const RecordInfo& info, const SchemaItem& item,
                 const ValueInfo& value, std::uint64_t left, std::uint64_t* position) {
    const std::span<const std::uint8_t> bytes = item.form == Form::kString
                                                    ? window.String(*position, info.string_length)
                                                    : window.At(*position, kLongestFixed);
    ValueRead& read = reads_[static_cast<std::size_t>(item.form)];
    DecodeValue(item.form, bytes, info.string_length, &read);
    switch (read.fault) {
      case ValueRead::Fault::kNone:
        break;
      case ValueRead::Fault::kCountCut:
        Unfit(value, left, Described(item) + ": its byte count is cut short");
        return false;
      case ValueRead::Fault::kNoTerminator:
        Unfit(value, left, Described(item) + ": no 00 byte before the end");
        return false;
      case ValueRead::Fault::kCut:
        Unfit(value, left, Described(item) + " needs more than the " + ByteCount(left) + " left");
        return false;
    }
    const std::span<const std::uint8_t> raw = bytes.first(read.size);
    std::optional<std::string> problem;
    if (item.form == Form::kString) problem = StringProblem(info, item, raw);
    if (problem) Problem(*position, *problem);
    const std::vector<std::uint8_t> shown = read.as_written
                                                ? std::vector<std::uint8_t>()
                                                : std::vector<std::uint8_t>(raw.begin(), raw.end());
    sink_.Value(value, read.value, read.as_written ? nullptr : &shown,
                problem ? &*problem : nullptr);
    *position += read.size;
    return true;
  }

  // A string read whole may still have been ill-formed: a byte count
  // beyond the record, or bytes that are no UTF-8.
  std::optional<std::string> StringProblem(const RecordInfo& info, const SchemaItem& item,
                                           std::span<const std::uint8_t> raw) {
    namespace string_form = wire::string_form;
    std::span<const std::uint8_t> text = raw;
    if (info.string_length) {
      const std::uint32_t count = wire::DecodeFixed32(raw.data());
      const std::size_t left = raw.size() - string_form::kCountSize;
      if (count > left) {
        return Described(item) + " of " + ByteCount(count) + ", " + ByteCount(left) + " left";
      }
      // No text, or the empty text, whose one byte is never looked at.
      text = count <= string_form::kEmptyTextCount ? text.subspan(raw.size())
                                                   : text.subspan(string_form::kCountSize);
    } else {
      text = text.first(raw.size() - 1);  // its 00 byte
    }
    const auto nul = std::find(text.begin(), text.end(), string_form::kTerminator);
    if (!IsUtf8(text.first(static_cast<std::size_t>(nul - text.begin())))) {
      return Described(item) + ": not UTF-8";
    }
    return std::nullopt;
  }

  // The rest of the area, where the schema's next value cannot be.
  void Unfit(const ValueInfo& value, std::uint64_t left, const std::string& problem) {
    Problem(value.offset, problem);
    sink_.BeginRawValue(value);
    StreamBytes(value.offset, left);
    sink_.EndRawValue(&problem);
  }

  static std::string Described(const SchemaItem& item) {
    std::string text(item.count_form ? "list" : FormName(item.form));
    if (!item.name.empty()) text += " " + item.name;
    return text;
  }

  IStream* const data_;
  const DumpOptions& options_;
  const DumpSelection& selection_;
  Gate sink_;
  std::vector<ComPtr<ISTSLV3>> readers_;  // one for each level of nesting
  ComPtr<ISTSLV3> scanner_;
  ComPtr<ISTSLV3> bytes_reader_;
  // The last value of each form, whose memory the next one uses.
  std::array<ValueRead, static_cast<std::size_t>(Form::kRecords) + 1> reads_;
  std::vector<PathStep> path_;           // the record the walk is in
  std::string path_text_;                // path_ as a place is named
  std::vector<std::size_t> path_marks_;  // path_text_'s size before each step
  std::size_t problems_ = 0;
  bool found_ = false;  // the selected record
  std::string there_;   // the record of another type where the selected one would be
  bool done_ = false;   // nothing more is wanted
  std::uint64_t next_progress_ = kProgressStep;
};

}  // namespace

std::size_t Dump(IStream* data, const DumpOptions& options, std::ostream& out) {
  std::unique_ptr<DumpSink> sink =
      options.format == DumpFormat::kJson ? MakeJsonSink(out) : MakeTextSink(out, options.color);
  const DumpSelection& selection = options.selection;
  // Offsets stay the whole data's: the walk starts inside it and a length
  // ends the data it sees.
  ComPtr<IStream> prefix;
  if (selection.length) {
    const std::uint64_t start = std::min(selection.offset, kLastPosition);
    const std::uint64_t end =
        *selection.length > kLastPosition - start ? kLastPosition : start + *selection.length;
    prefix = MakePrefixStream(data, end);
    data = prefix.get();
  }
  Walker walker(data, options, *sink);
  const std::size_t problems = walker.Run();
  if (!selection.record.empty() && !walker.found()) {
    std::string message = "no record " + RecordPathText(selection.record);
    if (!walker.there().empty()) message += ": " + walker.there() + " is there";
    throw NoSuchRecord(message);
  }
  return problems;
}

std::size_t DumpBytes(std::span<const std::uint8_t> data, const DumpOptions& options,
                      std::ostream& out) {
  ComPtr<IStream> stream = StreamOver(data);
  return Dump(stream.get(), options, out);
}

}  // namespace tslv::inspect
