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
// record of its level, or skip()) can no longer be read. A handle used
// after its reader has gone is refused with a tslv::Error.
#ifndef TSLV_CPP_READER_HPP_
#define TSLV_CPP_READER_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tslv/cpp/detail/dates.hpp>
#include <tslv/cpp/detail/file.hpp>
#include <tslv/cpp/detail/read_state.hpp>
#include <tslv/cpp/detail/state_ref.hpp>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv {

class Reader;
class RecordRange;

namespace detail {
// The reads of a struct TSLV_RECORD maps, in <tslv/cpp/mapping.hpp>.
template <typename T>
struct Mapping;
template <typename T>
class MappedRecords;

// Runs a read, giving what it gives, or nothing where it throws.
template <typename Read>
auto NoThrow(Read&& read) noexcept -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (...) {
    return std::nullopt;
  }
}
}  // namespace detail

/// One record of the data, as a handle on its reader's position.
class Record {
 public:
  /// Another handle on the same record.
  Record(const Record& other) noexcept : state_(other.state_) { TakePlace(other); }
  /// Makes this a handle on the other's record.
  Record& operator=(const Record& other) noexcept {
    if (this != &other) {
      GiveBack();
      state_ = other.state_;
      TakePlace(other);
    }
    return *this;
  }
  /// Takes the other's record; the other holds none.
  Record(Record&& other) noexcept : state_((other.GiveBack(), std::move(other.state_))) {
    TakePlace(other);
  }
  /// Takes the other's record; the other holds none.
  Record& operator=(Record&& other) noexcept {
    if (this != &other) {
      GiveBack();
      other.GiveBack();
      state_ = std::move(other.state_);
      TakePlace(other);
    }
    return *this;
  }
  /// Lets the record go; the reader reads on.
  ~Record() { GiveBack(); }

  /// The record's header, as read.
  const Header& header() const noexcept { return header_; }
  std::uint16_t type() const noexcept { return header_.type; }      ///< The record type.
  std::uint16_t schema() const noexcept { return header_.schema; }  ///< Its schema.
  std::uint32_t length() const noexcept { return header_.length; }  ///< Bytes of its value area.
  /// The offset in the data of the header's first byte.
  std::uint64_t offset() const noexcept { return offset_; }
  /// The offset of the value area's first byte.
  std::uint64_t value_offset() const noexcept { return offset_ + header_.header_length; }
  /// The offset of the byte after the value area.
  std::uint64_t end_offset() const noexcept { return value_offset() + header_.length; }
  /// Its place among the records of its level, from 0.
  std::uint32_t index() const noexcept { return index_; }
  /// How deep it is nested: 0 for a top-level record.
  std::uint32_t depth() const noexcept { return depth_; }
  /// Each record from the outermost, as its type and its index in
  /// brackets: "5[0]/7[2]" is the third record in the first top-level one.
  std::string path() const { return state_->PathOf(serial_); }

  /// Bytes of the value area not read yet; 0 once the record is left.
  std::uint64_t remaining() const noexcept {
    // A cursor is filled only while it is lent, and its record current.
    if (cursor_.limit != nullptr) return state_->RemainingLent(cursor_);
    return state_->Remaining(serial_);
  }
  /// True when nothing of the value area is left to read.
  bool at_end() const noexcept { return remaining() == 0; }

  // ---- Values, in the order they were written ----

  /// A fixed-width value: std::uint8_t, std::int8_t, std::int16_t,
  /// std::uint16_t, std::int32_t, std::uint32_t or double; or, for a
  /// struct TSLV_RECORD maps, this record read whole into one.
  template <typename T>
  T read() const {
    if constexpr (std::is_class_v<T>) {
      return detail::Mapping<T>::Read(*this, Unmapped::skip);
    } else {
      static_assert(detail::FixedWidth<T>,
                    "read<T>: T is one of std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, "
                    "std::int32_t, std::uint32_t and double");
      // Compared as addresses, which never wrap: the sum is then the next
      // position itself, one instruction fewer in a loop of reads.
      const std::uint8_t* const p = cursor_.pos;
      const auto next = reinterpret_cast<std::uintptr_t>(p) + sizeof(T);
      if (next <= reinterpret_cast<std::uintptr_t>(cursor_.limit)) [[likely]] {
        cursor_.pos = p + sizeof(T);
        return detail::DecodeAs<T>(p);
      }
      return state_->ReadFixedLending<T>(serial_, &cursor_);
    }
  }
  /// A struct TSLV_RECORD maps, read whole; `unmapped` says whether a
  /// nested record no field takes is stepped over or refused.
  template <typename T>
  T read(Unmapped unmapped) const {
    return detail::Mapping<T>::Read(*this, unmapped);
  }
  /// As many values as the span holds, the bounds checked once for all.
  template <typename T, std::size_t kExtent>
  void read(std::span<T, kExtent> values) const {
    static_assert(detail::FixedWidth<T>, "read(std::span<T>): T as for read<T>");
    state_->ReadFixedMany<T>(serial_, values.data(), values.size());
  }
  /// read<T>, with no value where it would throw; never throws. For loops
  /// that read to the end of a record: while (auto v = record.try_read<std::int32_t>()).
  template <typename T>
  std::optional<T> try_read() const noexcept {
    if constexpr (std::is_class_v<T>) {
      return detail::NoThrow([&] { return detail::Mapping<T>::Read(*this, Unmapped::skip); });
    } else {
      static_assert(detail::FixedWidth<T>, "try_read<T>: T as for read<T>");
      T value{};
      if (state_->TryReadFixed<T>(serial_, &value)) return value;
      return std::nullopt;
    }
  }
  /// read(std::span), false where it would throw.
  template <typename T, std::size_t kExtent>
  bool try_read(std::span<T, kExtent> values) const noexcept {
    static_assert(detail::FixedWidth<T>, "try_read(std::span<T>): T as for read<T>");
    return detail::NoThrow([&] {
             read(values);
             return true;
           })
        .has_value();
  }

  /// The 8/16 compact form, 0 to 32767.
  std::uint16_t read_compact16() const { return state_->ReadCompact16(serial_); }
  /// An enumeration value, in the 8/16 compact form.
  int read_enum() const { return read_compact16(); }
  /// The 16/32 compact form, 0 to 2147483647.
  std::uint32_t read_compact32() const { return state_->ReadCompact32(serial_); }
  /// A twip, in the 16/32 compact form.
  std::int32_t read_twip() const { return static_cast<std::int32_t>(read_compact32()); }
  /// A point: two twips, x then y.
  Point read_point() const {
    std::int32_t t[2];
    state_->ReadTwips(serial_, t, 2);
    return {t[0], t[1]};
  }
  /// A size: two twips, cx then cy.
  Size read_size() const {
    std::int32_t t[2];
    state_->ReadTwips(serial_, t, 2);
    return {t[0], t[1]};
  }
  /// A rectangle: four twips, left, top, right and bottom.
  Rect read_rect() const {
    std::int32_t t[4];
    state_->ReadTwips(serial_, t, 4);
    return {t[0], t[1], t[2], t[3]};
  }

  /// Text as UTF-16, in whichever string form the record's header gives;
  /// a lone surrogate the data holds comes back as its unit.
  std::u16string read_string() const {
    std::u16string text;
    read_string(text);
    return text;
  }
  /// The same into `text`, reusing its storage; empty after a failure.
  void read_string(std::u16string& text) const {
    try {
      state_->ReadText(serial_, text);
    } catch (...) {
      text.clear();
      throw;
    }
  }
  /// Text as UTF-8, which has no form for a surrogate.
  std::string read_utf8() const {
    std::string text;
    read_utf8(text);
    return text;
  }
  /// The same into `text`, reusing its storage; empty after a failure.
  void read_utf8(std::string& text) const {
    try {
      state_->ReadUtf8(serial_, text);
    } catch (...) {
      text.clear();
      throw;
    }
  }
  /// Text as UTF-8 in char8_t.
  std::u8string read_u8string() const {
    const std::string text = read_utf8();
    return std::u8string(text.begin(), text.end());
  }

  /// A date: the day its day number names, Julian before 15 October 1582.
  std::chrono::sys_days read_date() const { return detail::DaysOfDayNumber(read<std::int32_t>()); }
  /// A time of day, as the seconds the data holds (0 to 86399 as written).
  std::chrono::seconds read_time() const { return std::chrono::seconds{read<std::int32_t>()}; }
  /// A date and a time of day.
  std::chrono::sys_seconds read_date_time() const {
    std::int32_t day = 0;
    std::int32_t seconds = 0;
    state_->ReadDayAndSeconds(serial_, &day, &seconds);
    return detail::DaysOfDayNumber(day) + std::chrono::seconds{seconds};
  }

  /// Raw bytes, as many as the span holds.
  void read_block(std::span<std::uint8_t> bytes) const {
    state_->ReadBlock(serial_, bytes.data(), bytes.size());
  }

  // ---- The same reads, with no value where they would throw ----

  std::optional<std::uint16_t> try_read_compact16() const noexcept {  ///< read_compact16()
    return detail::NoThrow([&] { return read_compact16(); });
  }
  std::optional<int> try_read_enum() const noexcept {  ///< read_enum()
    return detail::NoThrow([&] { return read_enum(); });
  }
  std::optional<std::uint32_t> try_read_compact32() const noexcept {  ///< read_compact32()
    return detail::NoThrow([&] { return read_compact32(); });
  }
  std::optional<std::int32_t> try_read_twip() const noexcept {  ///< read_twip()
    return detail::NoThrow([&] { return read_twip(); });
  }
  std::optional<Point> try_read_point() const noexcept {  ///< read_point()
    return detail::NoThrow([&] { return read_point(); });
  }
  std::optional<Size> try_read_size() const noexcept {  ///< read_size()
    return detail::NoThrow([&] { return read_size(); });
  }
  std::optional<Rect> try_read_rect() const noexcept {  ///< read_rect()
    return detail::NoThrow([&] { return read_rect(); });
  }
  std::optional<std::u16string> try_read_string() const noexcept {  ///< read_string()
    return detail::NoThrow([&] { return read_string(); });
  }
  std::optional<std::string> try_read_utf8() const noexcept {  ///< read_utf8()
    return detail::NoThrow([&] { return read_utf8(); });
  }
  std::optional<std::u8string> try_read_u8string() const noexcept {  ///< read_u8string()
    return detail::NoThrow([&] { return read_u8string(); });
  }
  std::optional<std::chrono::sys_days> try_read_date() const noexcept {  ///< read_date()
    return detail::NoThrow([&] { return read_date(); });
  }
  std::optional<std::chrono::seconds> try_read_time() const noexcept {  ///< read_time()
    return detail::NoThrow([&] { return read_time(); });
  }
  std::optional<std::chrono::sys_seconds> try_read_date_time()
      const noexcept {  ///< read_date_time()
    return detail::NoThrow([&] { return read_date_time(); });
  }
  /// read_block(), false where it would throw.
  bool try_read_block(std::span<std::uint8_t> bytes) const noexcept {
    return detail::NoThrow([&] {
             read_block(bytes);
             return true;
           })
        .has_value();
  }

  // ---- Nested records ----

  /// The records from where this record stands to its end.
  RecordRange children() const;
  /// The one nested record that begins where this record stands; none at
  /// its end.
  std::optional<Record> child() const {
    const detail::ReadFrame* frame = state_->NextChild(serial_);
    if (frame == nullptr) return std::nullopt;
    return Record(state_, *frame, depth_ + 1);
  }

  /// Leaves the record: the enclosing record reads on after it.
  void skip() const { state_->Leave(serial_); }
  /// Steps over `bytes` bytes of the value area.
  void skip(std::uint64_t bytes) const { state_->Skip(serial_, bytes); }

 private:
  friend class Reader;
  friend class RecordIterator;
  using State = detail::StateRef<detail::ReadState>;
  Record(const State& state, const detail::ReadFrame& frame, std::uint32_t depth)
      : state_(state),
        serial_(frame.serial),
        header_(frame.header),
        offset_(frame.offset),
        index_(frame.index),
        depth_(depth) {}
  // Where the other handle's record is; its cursor stays with it.
  void TakePlace(const Record& other) noexcept {
    serial_ = other.serial_;
    header_ = other.header_;
    offset_ = other.offset_;
    index_ = other.index_;
    depth_ = other.depth_;
  }
  // The cursor lent to this handle goes back to the state.
  void GiveBack() noexcept {
    if (state_) state_->Forget(&cursor_);
  }

  State state_;
  std::uint64_t serial_ = 0;
  Header header_;
  std::uint64_t offset_ = 0;
  std::uint32_t index_ = 0;
  std::uint32_t depth_ = 0;
  // The position and limit while the state lends them, else empty.
  mutable detail::Cursor cursor_;
};

/// Steps through the records of one level; each step leaves the record
/// before.
class RecordIterator {
 public:
  using value_type = Record;                         ///< What it stands on.
  using difference_type = std::ptrdiff_t;            ///< As input iterators have it.
  using iterator_concept = std::input_iterator_tag;  ///< One pass only.

  const Record& operator*() const noexcept { return *current_; }    ///< The record it stands on.
  const Record* operator->() const noexcept { return &*current_; }  ///< The record it stands on.
  /// Steps to the next record of the level.
  RecordIterator& operator++() {
    Advance();
    return *this;
  }
  void operator++(int) { Advance(); }  ///< Steps to the next record of the level.
  /// True past the level's last record.
  friend bool operator==(const RecordIterator& it, std::default_sentinel_t) noexcept {
    return !it.current_;
  }

 private:
  friend class RecordRange;
  using State = detail::StateRef<detail::ReadState>;
  // `parent` 0 walks the top level.
  RecordIterator(State state, std::uint64_t parent, std::uint32_t depth)
      : state_(std::move(state)), parent_(parent), depth_(depth) {
    Advance();
  }
  void Advance() {
    detail::ReadState::Found found;
    if (parent_ == 0 && current_ && state_->FindNextTop(found)) [[likely]] {
      current_->serial_ = found.serial;
      current_->header_ = found.header;
      current_->offset_ = found.offset;
      current_->index_ = found.index;
      return;
    }
    AdvanceFallback();
  }
  TSLV_CPP_OUT_OF_LINE void AdvanceFallback() {
    const detail::ReadFrame* frame = parent_ == 0 ? state_->NextTop() : state_->NextChild(parent_);
    if (frame == nullptr) {
      current_.reset();
    } else if (current_) {
      current_->serial_ = frame->serial;
      current_->header_ = frame->header;
      current_->offset_ = frame->offset;
      current_->index_ = frame->index;
    } else {
      current_.emplace(Record(state_, *frame, depth_));
    }
  }

  State state_;
  std::uint64_t parent_;
  std::uint32_t depth_;
  std::optional<Record> current_;
};

/// The records of one level, read as the loop reaches them: one pass only.
class RecordRange {
 public:
  RecordIterator begin() const { return RecordIterator(state_, parent_, depth_); }  ///< The first.
  std::default_sentinel_t end() const noexcept { return {}; }  ///< Past the last.

 private:
  friend class Reader;
  friend class Record;
  using State = detail::StateRef<detail::ReadState>;
  RecordRange(State state, std::uint64_t parent, std::uint32_t depth)
      : state_(std::move(state)), parent_(parent), depth_(depth) {}
  State state_;
  std::uint64_t parent_;
  std::uint32_t depth_;
};

inline RecordRange Record::children() const { return RecordRange(state_, serial_, depth_ + 1); }

/// Reads TSLV data: bytes in memory where they are, bytes it owns, or a
/// file. <tslv/com.hpp> adds readers of a host's IStream and readers
/// through an instance of the component.
class Reader {
 public:
  /// Reads the bytes in place; they must outlive the reader.
  explicit Reader(std::span<const std::uint8_t> bytes)
      : state_(State::Adopt(new detail::ReadState(bytes))) {}
  /// Reads bytes it keeps.
  explicit Reader(std::vector<std::uint8_t>&& bytes)
      : state_(State::Adopt(new detail::ReadState(std::move(bytes)))) {}
  /// Reads a file: mapped where it can be, else (a pipe, standard input, a
  /// special file) through a window of bounded size, a piece at a time.
  static Reader from_file(const std::filesystem::path& path) {
    return Reader(detail::InputFile::open(path));
  }
  /// Reads standard input, as from_file does.
  static Reader from_stdin() { return Reader(detail::InputFile::standard_input()); }

  /// Moves the reader; the one moved from holds nothing.
  Reader(Reader&&) noexcept = default;
  /// Lets this reader's data go, as its end does, and takes the other's.
  Reader& operator=(Reader&& other) noexcept {
    if (this != &other) {
      Let();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  /// Lets the data go; a record handle still held is refused from now on.
  ~Reader() { Let(); }

  /// The top-level records, from where reading stands.
  RecordRange records() { return RecordRange(Live(), 0, 0); }
  /// The top-level records of a struct TSLV_RECORD maps, from where
  /// reading stands, each read whole as the loop reaches it; records of
  /// other types are stepped over, or with Unmapped::refuse refused, as
  /// are nested records no field takes.
  template <typename T>
  detail::MappedRecords<T> records(Unmapped unmapped = Unmapped::skip) {
    return detail::MappedRecords<T>(records(), unmapped);
  }
  /// The next top-level record; none at the end of the data.
  std::optional<Record> next() {
    const detail::ReadFrame* frame = Live()->NextTop();
    if (frame == nullptr) return std::nullopt;
    return Record(state_, *frame, 0);
  }

  /// Bytes of data, or Error::npos where they are not known (a pipe).
  std::uint64_t size() const noexcept {
    const std::uint64_t size = state_ ? state_->size() : detail::ReadState::kUnknown;
    return size == detail::ReadState::kUnknown ? Error::npos : size;
  }
  /// Where reading stands, from the start of the data.
  std::uint64_t offset() const noexcept { return state_ ? state_->position() : 0; }

  /// A reader over the state given, the first reference to it.
  explicit Reader(detail::ReadState* state) : state_(State::Adopt(state)) {}

 private:
  using State = detail::StateRef<detail::ReadState>;
  explicit Reader(std::unique_ptr<detail::InputFile> file)
      : state_(State::Adopt(new detail::ReadState(std::move(file)))) {}
  void Let() noexcept {
    if (state_) state_->Abandon();
  }
  // The state of a reader not moved from.
  const State& Live() const {
    if (!state_) [[unlikely]]
      throw Error(Fault::misuse, "the reader was moved from");
    return state_;
  }

  State state_;
};

}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_READER_HPP_
