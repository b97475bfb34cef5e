// The walk: every record at the top level; inside a record, the records
// that fill its value area exactly, the values its schema describes, or
// its bytes. Each area is read by a component instance of its own over a
// stream that ends where the area ends, so that the end of the data a load
// sees is the end of its record, and nothing a lying length says can send
// a read beyond it.
#include "tools/inspect/dump.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include <tslv/hresult_text.h>
#include <tslv/wire/header.h>
#include <tslv/wire/place.h>

#include "tools/inspect/area_stream.h"
#include "tools/inspect/component.h"
#include "tools/inspect/dump_sink.h"
#include "tools/inspect/encode_values.h"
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

  void WalkRecords(const Area& area, std::size_t depth) {
    ISTSLV3* reader = Reader(depth);
    ComPtr<IStream> stream = MakeAreaStream(data_, area.start, area.size);
    Check(reader->init(stream.get()), area.start);
    std::uint64_t position = 0;
    for (std::uint64_t index = 0;; ++index) {
      if (done_ || (area.bounded() && position >= area.size)) return;
      if (path_.empty() && selection_.count && index >= *selection_.count) return;
      const std::uint64_t offset = area.start + position;
      Seek(stream.get(), position, offset);
      TSLVHeaderDataTag header{};
      VARIANT_BOOL end = VARIANT_FALSE;
      Check(reader->readHeader(&header, &end), offset);
      if (end != VARIANT_FALSE) {
        CutHeader(offset, area, index);
        return;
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
        return;
      }
      if (wanted) {
        DumpRecord(info, entry, depth, value_start);
        Passed();
      }
      Leave();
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

  void DumpRecord(const RecordInfo& info, const RecordSchema* entry, std::size_t depth,
                  std::uint64_t value_start) {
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
    sink_.EndRecord(nullptr);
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

  // What encode makes of a value: its body in a record of its own.
  std::optional<std::vector<std::uint8_t>> WriterBytes(Form form, const Json& value) {
    if (!writer_) writer_ = CreateComponent();
    writer_->initWrite();
    writer_->startRecord(0, wire::kDefaultSchema);
    try {
      if (FAILED(SaveExactValue(writer_.get(), form, value, StringForm::kTerminated))) {
        return std::nullopt;
      }
    } catch (const ValueFault&) {
      return std::nullopt;
    }
    if (FAILED(writer_->endRecord())) return std::nullopt;
    const std::vector<std::uint8_t> record = WriteBuffer(writer_.get());
    const auto header = static_cast<std::ptrdiff_t>(wire::DecodeFrom(record).size);
    return std::vector<std::uint8_t>(record.begin() + header, record.end());
  }

  // Values in the order the schema gives, read by an instance that has
  // read the record's own header, so that it reads strings in the form the
  // header's flag says.
  void DecodeValues(const RecordInfo& info, const RecordSchema& entry, std::size_t depth,
                    std::uint64_t value_start) {
    ISTSLV3* reader = Reader(depth);
    ComPtr<IStream> stream = MakeAreaStream(data_, info.offset, info.header.size() + info.length);
    Check(reader->init(stream.get()), info.offset);
    TSLVHeaderDataTag header{};
    VARIANT_BOOL end = VARIANT_FALSE;
    Check(reader->loadHeader(&header, &end), info.offset);
    const std::uint64_t area_end = value_start + info.length;
    std::uint64_t position = value_start;
    for (const SchemaItem& item : entry.items) {
      if (item.repeat && position >= area_end) continue;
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
        if (item.form == Form::kRecords) {
          if (!Opens()) {  // shown as bytes, which are what they are: no problem
            sink_.BeginRawValue(value);
            StreamBytes(position, left);
            sink_.EndRawValue(nullptr);
            return;
          }
          sink_.BeginRecordsValue(value);
          if (depth < kMaxDepth) {
            WalkRecords(Area{position, left}, depth + 1);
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
          StreamBytesThrough(reader, position, count);
          sink_.EndRawValue(nullptr);
          position += count;
          continue;
        }
        if (!DecodeOne(reader, info, item, value, left, &position)) return;
      } while (item.repeat && position < area_end);
    }
    if (position < area_end) {
      Unfit(ValueInfo{position, Form::kBlock, ""}, area_end - position,
            ByteCount(area_end - position) + " beyond what the schema describes");
    }
  }

  // One value read by a load; false when the record cannot hold it.
  bool DecodeOne(ISTSLV3* reader, const RecordInfo& info, const SchemaItem& item,
                 const ValueInfo& value, std::uint64_t left, std::uint64_t* position) {
    ULONG before = 0, after = 0;
    reader->UnreadBytesForCurRec(&before);
    Json decoded;
    bool cut = false;
    const HRESULT hr = LoadValue(reader, item.form, &decoded, &cut);
    reader->UnreadBytesForCurRec(&after);
    if (FAILED(hr) || cut) {
      std::string problem;
      if (item.form == Form::kString && hr == E_FAIL) {
        problem = info.string_length ? Described(item) + ": its byte count is cut short"
                                     : Described(item) + ": no 00 byte before the end";
      } else if (FAILED(hr)) {
        problem = Described(item) + ": " + DescribeHresult(hr);
      } else {
        problem = Described(item) + " needs more than the " + ByteCount(left) + " left";
      }
      Unfit(value, left, problem);
      return false;
    }
    const ULONG consumed = before - after;
    if (consumed == 0) {  // every form takes a byte at least; the walk must move on
      Unfit(value, left, Described(item) + " reads nothing");
      return false;
    }
    const std::vector<std::uint8_t> raw = ReadBytes(*position, consumed);
    // The component reads the terminated form's lone 00 as no text; it is
    // that form's empty text, and only the counted form has a no text apart.
    if (item.form == Form::kString && !info.string_length && decoded.is_null()) decoded = "";
    std::optional<std::string> problem;
    if (item.form == Form::kString) problem = StringProblem(info, item, raw);
    const std::optional<std::vector<std::uint8_t>> writer = WriterBytes(item.form, decoded);
    const bool as_written = writer && *writer == raw;
    if (problem) Problem(*position, *problem);
    sink_.Value(value, decoded, as_written ? nullptr : &raw, problem ? &*problem : nullptr);
    *position += consumed;
    return true;
  }

  // A string read whole may still have been ill-formed: a byte count
  // beyond the record, or bytes that are no UTF-8.
  std::optional<std::string> StringProblem(const RecordInfo& info, const SchemaItem& item,
                                           const std::vector<std::uint8_t>& raw) {
    namespace string_form = wire::string_form;
    std::span<const std::uint8_t> text(raw);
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
    std::string text(FormName(item.form));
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
  ComPtr<ISTSLV3> writer_;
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
