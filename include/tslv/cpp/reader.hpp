// tslv::Reader and tslv::Record: the records of some data and, inside each,
// its values and nested records, read in the order they were written.
//
//   tslv::Reader reader(bytes);
//   for (const tslv::Record& record : reader.records()) {
//     auto id = record.read<std::int32_t>();
//     for (const tslv::Record& child : record.children()) { ... }
//   }
//
// Every read is checked against the end of its record and of the data, and
// every fault is a tslv::Error with the offset and path of the record. A
// Record is a handle on the reader's position: reading from a record leaves
// any record still open inside it, and a record once left (by the next
// record of its level, or skip()) can no longer be read.
#ifndef TSLV_CPP_READER_HPP_
#define TSLV_CPP_READER_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/files.hpp>
#include <tslv/cpp/instance.hpp>
#include <tslv/cpp/read_cursor.hpp>
#include <tslv/cpp/streams.hpp>
#include <tslv/cpp/time.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv {

class RecordRange;

class Record {
 public:
  const Header& header() const noexcept { return header_; }
  std::uint16_t type() const noexcept { return header_.type; }
  std::uint16_t schema() const noexcept { return header_.schema; }
  std::uint32_t length() const noexcept { return header_.length; }
  // Offsets in the data: the header's first byte, the value area's first
  // byte, and the byte after the value area.
  std::uint64_t offset() const noexcept { return offset_; }
  std::uint64_t value_offset() const noexcept { return offset_ + header_.header_length; }
  std::uint64_t end_offset() const noexcept { return value_offset() + header_.length; }
  // Its place among the records of its level, from 0, and how deep it is
  // nested (0 for a top-level record).
  std::uint32_t index() const noexcept { return index_; }
  std::uint32_t depth() const noexcept { return depth_; }
  // Each record from the outermost, as its type and its index in
  // brackets: "5[0]/7[2]" is the third record in the first top-level one.
  std::string path() const { return cursor_->PathOf(serial_); }

  // Bytes of the value area not read yet; 0 once the record is left.
  std::uint64_t remaining() const noexcept { return cursor_->Remaining(serial_); }
  bool at_end() const noexcept { return remaining() == 0; }

  // ---- Values, in the order they were written ----

  // std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, std::int32_t,
  // std::uint32_t or double.
  template <typename T>
  T read() const {
    static_assert(detail::FixedWidth<T>,
                  "read<T>: T is one of std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, "
                  "std::int32_t, std::uint32_t and double");
    return cursor_->ReadFixed<T>(serial_);
  }
  // As many values as the span holds, the bounds checked once for all.
  template <typename T>
  void read(std::span<T> values) const {
    static_assert(detail::FixedWidth<T>, "read(std::span<T>): T as for read<T>");
    cursor_->ReadFixedMany<T>(serial_, values.data(), values.size());
  }
  // No value where read would throw; never throws. For loops that read to
  // the end of a record: while (auto v = record.try_read<std::int32_t>()).
  template <typename T>
  std::optional<T> try_read() const noexcept {
    static_assert(detail::FixedWidth<T>, "try_read<T>: T as for read<T>");
    T value{};
    if (cursor_->TryReadFixed<T>(serial_, &value)) return value;
    return std::nullopt;
  }

  // The 8/16 compact form, 0 to 32767, and the enumeration value built on it.
  std::uint16_t read_compact16() const { return cursor_->ReadCompact16(serial_); }
  int read_enum() const { return read_compact16(); }
  // The 16/32 compact form, 0 to 2147483647, and the twip built on it.
  std::uint32_t read_compact32() const { return cursor_->ReadCompact32(serial_); }
  std::int32_t read_twip() const { return static_cast<std::int32_t>(read_compact32()); }
  Point read_point() const { return cursor_->ReadPoint(serial_); }
  Size read_size() const { return cursor_->ReadSize(serial_); }
  Rect read_rect() const { return cursor_->ReadRect(serial_); }

  // Text, in whichever string form the record's header gives. The forms
  // taking a string reuse its storage.
  std::u16string read_string() const {
    std::u16string text;
    read_string(text);
    return text;
  }
  void read_string(std::u16string& text) const { cursor_->ReadText(serial_, text); }
  std::string read_utf8() const {
    std::string text;
    read_utf8(text);
    return text;
  }
  void read_utf8(std::string& text) const { cursor_->ReadUtf8(serial_, text); }

  std::chrono::sys_days read_date() const {
    DATE date = 0;
    cursor_->LoadFixed<4>(
        serial_, [&](VARIANT_BOOL* end) { return cursor_->instance()->loadDate(&date, end); });
    return detail::kDateZero + std::chrono::days{detail::DateDays(date)};
  }
  // The time of day, 0 to 86399 seconds.
  std::chrono::seconds read_time() const {
    DATE date = 0;
    cursor_->LoadFixed<4>(
        serial_, [&](VARIANT_BOOL* end) { return cursor_->instance()->loadTime(&date, end); });
    return std::chrono::seconds{detail::DateSeconds(date) % detail::kSecondsPerDay};
  }
  std::chrono::sys_seconds read_date_time() const {
    DATE date = 0;
    cursor_->LoadFixed<8>(
        serial_, [&](VARIANT_BOOL* end) { return cursor_->instance()->loadDateTime(&date, end); });
    return detail::FromDate(date);
  }

  // Raw bytes, as many as the span holds.
  void read_block(std::span<std::uint8_t> bytes) const {
    cursor_->ReadBlock(serial_, bytes.data(), bytes.size());
  }

  // ---- Nested records ----

  // The records from where this record stands to its end.
  RecordRange children() const;
  // The one nested record that begins where this record stands; none at
  // its end.
  std::optional<Record> child() const {
    const detail::ReadFrame* frame = cursor_->NextChild(serial_);
    if (frame == nullptr) return std::nullopt;
    return Record(cursor_, *frame, depth_ + 1);
  }

  // Leaves the record: the enclosing record reads on after it.
  void skip() const { cursor_->Leave(serial_); }
  // Steps over `bytes` bytes of the value area.
  void skip(std::uint64_t bytes) const { cursor_->Skip(serial_, bytes); }

 private:
  friend class Reader;
  friend class RecordIterator;
  Record(detail::ReadCursor* cursor, const detail::ReadFrame& frame, std::uint32_t depth)
      : cursor_(cursor),
        serial_(frame.serial),
        header_(frame.header),
        offset_(frame.offset),
        index_(frame.index),
        depth_(depth) {}

  detail::ReadCursor* cursor_;
  std::uint64_t serial_;
  Header header_;
  std::uint64_t offset_;
  std::uint32_t index_;
  std::uint32_t depth_;
};

// Steps through the records of one level; each step leaves the record
// before.
class RecordIterator {
 public:
  using value_type = Record;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::input_iterator_tag;

  const Record& operator*() const noexcept { return *current_; }
  const Record* operator->() const noexcept { return &*current_; }
  RecordIterator& operator++() {
    Advance();
    return *this;
  }
  void operator++(int) { Advance(); }
  friend bool operator==(const RecordIterator& it, std::default_sentinel_t) noexcept {
    return !it.current_;
  }

 private:
  friend class RecordRange;
  // `parent` 0 walks the top level.
  RecordIterator(detail::ReadCursor* cursor, std::uint64_t parent, std::uint32_t depth)
      : cursor_(cursor), parent_(parent), depth_(depth) {
    Advance();
  }
  void Advance() {
    const detail::ReadFrame* frame =
        parent_ == 0 ? cursor_->NextTop() : cursor_->NextChild(parent_);
    if (frame == nullptr) {
      current_.reset();
    } else {
      current_ = Record(cursor_, *frame, depth_);
    }
  }

  detail::ReadCursor* cursor_;
  std::uint64_t parent_;
  std::uint32_t depth_;
  std::optional<Record> current_;
};

// The records of one level, read as the loop reaches them: one pass only.
class RecordRange {
 public:
  RecordIterator begin() const { return RecordIterator(cursor_, parent_, depth_); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  friend class Reader;
  friend class Record;
  RecordRange(detail::ReadCursor* cursor, std::uint64_t parent, std::uint32_t depth)
      : cursor_(cursor), parent_(parent), depth_(depth) {}
  detail::ReadCursor* cursor_;
  std::uint64_t parent_;
  std::uint32_t depth_;
};

inline RecordRange Record::children() const { return RecordRange(cursor_, serial_, depth_ + 1); }

// Reads TSLV data: bytes in memory where they are, bytes it owns, a file,
// or a stream of the host's from its current position. Each reader holds a
// component instance of its own (a new one unless given one).
class Reader {
 public:
  // Reads the bytes in place; they must outlive the reader.
  explicit Reader(std::span<const std::uint8_t> bytes, Instance instance = create_instance())
      : cursor_(std::make_unique<detail::ReadCursor>(
            std::move(instance),
            ComPtr<IStream>::adopt(detail::MemoryInput::Create(bytes.data(), bytes.size())))) {}
  // Reads bytes it keeps.
  explicit Reader(std::vector<std::uint8_t>&& bytes, Instance instance = create_instance())
      : cursor_(Owning(std::move(bytes), std::move(instance))) {}
  // Reads the host's stream from where it stands, moving it as it reads.
  explicit Reader(IStream* stream, Instance instance = create_instance())
      : cursor_(std::make_unique<detail::ReadCursor>(std::move(instance),
                                                     ComPtr<IStream>::share(stream))) {}
  // Reads a file through a stream over it, a piece at a time.
  static Reader from_file(const std::filesystem::path& path,
                          Instance instance = create_instance()) {
    return Reader(detail::OpenFileStream(path, /*write=*/false).get(), std::move(instance));
  }

  // The top-level records, from where reading stands.
  RecordRange records() { return RecordRange(cursor_.get(), 0, 0); }
  // The next top-level record; none at the end of the data.
  std::optional<Record> next() {
    const detail::ReadFrame* frame = cursor_->NextTop();
    if (frame == nullptr) return std::nullopt;
    return Record(cursor_.get(), *frame, 0);
  }

  // Bytes of data, or Error::npos for a stream that does not tell its size.
  std::uint64_t size() const noexcept {
    return cursor_->size() == detail::ReadCursor::kUnknown ? Error::npos : cursor_->size();
  }
  // Where the component's stream stands, from the start of the data.
  std::uint64_t offset() const noexcept { return cursor_->position(); }
  ISTSLV3* instance() const noexcept { return cursor_->instance(); }

 private:
  static std::unique_ptr<detail::ReadCursor> Owning(std::vector<std::uint8_t>&& bytes,
                                                    Instance instance) {
    // The stream reads the vector's storage, which moves with the vector.
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    return std::make_unique<detail::ReadCursor>(
        std::move(instance), ComPtr<IStream>::adopt(detail::MemoryInput::Create(data, size)),
        std::move(bytes));
  }

  std::unique_ptr<detail::ReadCursor> cursor_;
};

}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_READER_HPP_
