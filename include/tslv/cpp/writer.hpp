// tslv::Writer and tslv::RecordScope: records written as scopes, values
// written into the record whose scope is innermost.
//
//   tslv::Writer writer;
//   {
//     auto contact = writer.record(5);        // closed when it goes
//     contact.write_utf8("Ada");
//     auto phone = contact.record(6, 7);      // nested, with schema 7
//     phone.write<std::int32_t>(1815);
//   }
//   std::vector<std::uint8_t> bytes = writer.bytes();
//
// What the wire cannot mean is refused with a tslv::Error: a value outside
// any record, a value for a record that is not the innermost one open,
// bytes() while a record is open, text with a NUL inside, a number its
// compact form cannot carry. A scope used after its writer has gone is
// refused too.
#ifndef TSLV_CPP_WRITER_HPP_
#define TSLV_CPP_WRITER_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <tslv/cpp/detail/dates.hpp>
#include <tslv/cpp/detail/file.hpp>
#include <tslv/cpp/detail/write_state.hpp>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv {

namespace detail {

// The writes of a struct TSLV_RECORD maps, in <tslv/cpp/mapping.hpp>.
template <typename T>
struct Mapping;

/// The typed writes, shared by the writer (into its innermost open record)
/// and by each record scope (into that record).
template <typename Self>
class ValueWriter {
 public:
  /// A fixed-width value: std::uint8_t, std::int8_t, std::int16_t,
  /// std::uint16_t, std::int32_t, std::uint32_t or double.
  template <typename T>
  void write(T value) requires(!std::is_class_v<T>) {
    static_assert(FixedWidth<T>,
                  "write(T): T is one of std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, "
                  "std::int32_t, std::uint32_t and double");
    state().WriteFixed(serial(), value);
  }
  /// A struct TSLV_RECORD maps, as a record of its own: inside the
  /// writer's innermost open record, or at the top level; inside a
  /// scope's record.
  template <typename T>
  void write(const T& value) requires std::is_class_v<T> {
    Mapping<T>::Write(static_cast<Self&>(*this), value);
  }
  /// Every value of the span, one after the other.
  template <typename T, std::size_t kExtent>
  void write(std::span<T, kExtent> values) {
    using Value = std::remove_const_t<T>;
    static_assert(FixedWidth<Value>, "write(std::span<T>): T as for write(T)");
    state().WriteFixedMany(serial(), values.data(), values.size());
  }

  /// The 8/16 compact form, 0 to 32767.
  void write_compact16(std::uint16_t value) { state().WriteCompact16(serial(), value); }
  /// An enumeration value, 0 to 32767, in the 8/16 compact form.
  void write_enum(int value) { state().WriteEnum(serial(), value); }
  /// The 16/32 compact form, 0 to 2147483647.
  void write_compact32(std::uint32_t value) { state().WriteCompact32(serial(), value); }
  /// A twip, never negative.
  void write_twip(std::int32_t value) { state().WriteTwips(serial(), &value, 1); }
  /// A point: two twips, x then y.
  void write_point(Point point) {
    const std::int32_t t[2] = {point.x, point.y};
    state().WriteTwips(serial(), t, 2);
  }
  /// A size: two twips, cx then cy.
  void write_size(Size size) {
    const std::int32_t t[2] = {size.cx, size.cy};
    state().WriteTwips(serial(), t, 2);
  }
  /// A rectangle: four twips, left, top, right and bottom.
  void write_rect(Rect rect) {
    const std::int32_t t[4] = {rect.left, rect.top, rect.right, rect.bottom};
    state().WriteTwips(serial(), t, 4);
  }

  /// Text in the terminated form; a lone surrogate goes as the three bytes
  /// its value gives, and the empty text as its one 00 byte.
  void write_string(std::u16string_view text) { state().WriteText(serial(), text); }
  /// Well-formed UTF-8 text, in the terminated form.
  void write_utf8(std::string_view text) { state().WriteText(serial(), text); }
  /// The same in char8_t.
  void write_utf8(std::u8string_view text) {
    state().WriteText(serial(),
                      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  }
  /// The same for a literal, which would otherwise match both.
  void write_utf8(const char* text) { write_utf8(std::string_view(text)); }
  /// The same for a char8_t literal.
  void write_utf8(const char8_t* text) { write_utf8(std::u8string_view(text)); }

  /// A date, as its day number: any day whose number fits 32 bits.
  void write_date(std::chrono::sys_days date) {
    state().TakesValues(serial());
    state().WriteFixed(serial(), DayNumber(date));
  }
  /// A time of day, 0 to 86399 seconds.
  void write_time(std::chrono::seconds time) {
    state().TakesValues(serial());
    state().WriteFixed(serial(), SecondsOfDay(time));
  }
  /// A date and its time of day.
  void write_date_time(std::chrono::sys_seconds time) {
    state().TakesValues(serial());
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::int32_t numbers[2] = {DayNumber(day), SecondsOfDay(time - day)};
    state().WriteFixedMany(serial(), numbers, 2);
  }

  /// Raw bytes.
  void write_block(std::span<const std::uint8_t> bytes) { state().WriteBlock(serial(), bytes); }

 private:
  WriteState& state() { return static_cast<Self&>(*this).state(); }
  std::uint64_t serial() const { return static_cast<const Self&>(*this).serial(); }

  std::int32_t DayNumber(std::chrono::sys_days date) {
    const std::optional<std::int32_t> number = DayNumberOfDays(date);
    if (!number)
      state().Refuse(Fault::invalid_value, "a date whose day number does not fit 32 bits");
    return *number;
  }
  std::int32_t SecondsOfDay(std::chrono::seconds time) {
    if (time.count() < 0 || time.count() >= 86400) {
      state().Refuse(Fault::invalid_value, "a time of day outside 0 to 86399 seconds");
    }
    return static_cast<std::int32_t>(time.count());
  }
};

}  // namespace detail

/// One open record of a writer; it ends when it goes, or at close().
class RecordScope : public detail::ValueWriter<RecordScope> {
 public:
  /// Moves the scope; the one moved from holds nothing, and ends nothing.
  RecordScope(RecordScope&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)), serial_(std::exchange(other.serial_, 0)) {}
  /// Ends this scope's record, as its end does, and takes the other's.
  RecordScope& operator=(RecordScope&& other) noexcept {
    if (this != &other) {
      if (state_) state_->EndQuietly(serial_);
      state_ = std::exchange(other.state_, nullptr);
      serial_ = std::exchange(other.serial_, 0);
    }
    return *this;
  }
  /// Ends the record, and any record still open inside it.
  TSLV_CPP_INLINE ~RecordScope() {
    if (state_) state_->EndQuietly(serial_);
  }

  /// A record nested in this one, which must be the innermost open record.
  [[nodiscard]] TSLV_CPP_INLINE RecordScope record(std::uint16_t type,
                                                   std::uint16_t schema = kDefaultSchema) {
    return RecordScope(state_, state().StartIn(serial_, type, schema));
  }
  /// Ends the record, and any record still open inside it.
  void close() {
    if (state_) state_->End(serial_);
  }
  /// True until the record has ended.
  bool is_open() const noexcept { return state_ && state_->IsOpen(serial_); }

 private:
  friend class Writer;
  friend class detail::ValueWriter<RecordScope>;
  template <typename>
  friend struct detail::Mapping;
  // The state is held through the record while it is open, and by the
  // scope itself from its end on (WriteState keeps the count).
  RecordScope(detail::WriteState* state, std::uint64_t serial) : state_(state), serial_(serial) {}

  detail::WriteState& state() {
    if (state_ == nullptr) [[unlikely]]
      MovedFrom();
    return *state_;
  }
  TSLV_CPP_COLD [[noreturn]] static void MovedFrom() {
    throw Error(Fault::misuse, "the record scope was moved from");
  }
  std::uint64_t serial() const { return serial_; }

  detail::WriteState* state_;
  std::uint64_t serial_;
};

/// Writes TSLV records into memory or a file. <tslv/com.hpp> adds writers
/// into a host's IStream and writers through an instance of the component.
class Writer : public detail::ValueWriter<Writer> {
 public:
  /// Into memory; bytes() gives the finished records.
  Writer() : state_(new detail::WriteState()) {}
  /// Into a new file, or one made empty. Finished records go there in
  /// pieces, and the last at close().
  static Writer to_file(const std::filesystem::path& path) {
    return Writer(new detail::WriteState(detail::OutputFile::open(path)));
  }
  /// Moves the writer; the one moved from holds nothing.
  Writer(Writer&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  /// Lets this writer go, as its end does, and takes the other's.
  Writer& operator=(Writer&& other) noexcept {
    if (this != &other) {
      Let();
      state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
  }
  /// Lets what it holds go: a file not closed is closed as it stands, and
  /// a scope still held is refused from now on. close() reports failures.
  ~Writer() { Let(); }

  /// A record inside the innermost open one, or at the top level.
  [[nodiscard]] RecordScope record(std::uint16_t type, std::uint16_t schema = kDefaultSchema) {
    return RecordScope(state_, state().Start(type, schema));
  }
  /// The finished records of a writer into memory; none may be open.
  std::vector<std::uint8_t> bytes() const { return Live().Bytes(); }
  /// Ends writing; none may be open. A writer into a file or stream hands
  /// it every byte and lets it go.
  void close() { state().Close(); }

  /// The records open now.
  std::size_t open_records() const noexcept { return state_ ? state_->open_records() : 0; }

  /// A writer over the state given, the first reference to it.
  explicit Writer(detail::WriteState* state) : state_(state) {}

 private:
  friend class detail::ValueWriter<Writer>;
  template <typename>
  friend struct detail::Mapping;
  detail::WriteState& state() { return Live(); }
  // The state of a writer not moved from.
  detail::WriteState& Live() const {
    if (!state_) [[unlikely]]
      throw Error(Fault::misuse, "the writer was moved from");
    return *state_;
  }
  std::uint64_t serial() const { return detail::WriteState::kInnermost; }
  void Let() noexcept {
    if (state_ == nullptr) return;
    state_->Abandon();
    std::exchange(state_, nullptr)->Release();
  }

  detail::WriteState* state_;  // its first hold (WriteState keeps the count)
};

}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_WRITER_HPP_
