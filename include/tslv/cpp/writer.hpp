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
// What the interfaces take without complaint but cannot mean is refused
// with a tslv::Error: a value outside any record, a value for a record that
// is not the innermost one open, bytes() while a record is open, text with
// a NUL inside, a number its compact form cannot carry.
#ifndef TSLV_CPP_WRITER_HPP_
#define TSLV_CPP_WRITER_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/files.hpp>
#include <tslv/cpp/frame_stack.hpp>
#include <tslv/cpp/instance.hpp>
#include <tslv/cpp/text.hpp>
#include <tslv/cpp/time.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv {

namespace detail {

// The saves of the fixed-width forms, by the host type they take.
template <typename T>
struct FixedSave;
template <>
struct FixedSave<std::uint8_t> {
  static HRESULT Save(ISTSLV3* t, std::uint8_t v) { return t->saveByte(v); }
};
template <>
struct FixedSave<std::int8_t> {
  static HRESULT Save(ISTSLV3* t, std::int8_t v) { return t->saveSChar(static_cast<CHAR>(v)); }
};
template <>
struct FixedSave<std::int16_t> {
  static HRESULT Save(ISTSLV3* t, std::int16_t v) { return t->saveShort(v); }
};
template <>
struct FixedSave<std::uint16_t> {
  static HRESULT Save(ISTSLV3* t, std::uint16_t v) { return t->saveUShort(v); }
};
template <>
struct FixedSave<std::int32_t> {
  static HRESULT Save(ISTSLV3* t, std::int32_t v) { return t->saveLong(v); }
};
template <>
struct FixedSave<std::uint32_t> {
  static HRESULT Save(ISTSLV3* t, std::uint32_t v) { return t->saveULong(v); }
};
template <>
struct FixedSave<double> {
  static HRESULT Save(ISTSLV3* t, double v) { return t->saveDouble(v); }
};

struct WriteFrame {
  std::uint16_t type = 0;
  std::uint32_t index = 0;
  std::uint32_t children = 0;
  std::uint64_t serial = 0;
};

// The records open in one writer, outermost first, and the instance.
class WriteState {
 public:
  // Writes into memory, or into `stream` from where it stands.
  WriteState(Instance tslv, ComPtr<IStream> stream)
      : stream_(std::move(stream)), tslv_(std::move(tslv)) {
    if (!tslv_) throw Error(Fault::misuse, "a writer needs an instance");
    HRESULT hr;
    if (!stream_) {
      hr = tslv_->initWrite();
    } else {
      // The component writes at the stream's position, which init sets to 0.
      ULARGE_INTEGER at{};
      LARGE_INTEGER here{};
      hr = stream_->Seek(here, STREAM_SEEK_CUR, &at);
      if (SUCCEEDED(hr)) hr = tslv_->init(stream_.get());
      if (SUCCEEDED(hr) && at.QuadPart != 0) {
        here.QuadPart = static_cast<LONGLONG>(at.QuadPart);
        hr = stream_->Seek(here, STREAM_SEEK_SET, nullptr);
      }
    }
    if (FAILED(hr)) throw Error(Fault::failure, hr, "the writer could not begin");
  }
  WriteState(const WriteState&) = delete;
  WriteState& operator=(const WriteState&) = delete;

  ISTSLV3* tslv() const noexcept { return tslv_.get(); }
  std::size_t open_records() const noexcept { return frames_.size(); }

  // The instance, to save into the innermost open record.
  ISTSLV3* Innermost() {
    if (current_ == 0) [[unlikely]]
      throw Error(Fault::misuse, closed_ ? "the writer is closed" : "a value outside any record");
    return tslv_.get();
  }
  // The instance, to save into the record `serial`, which must be the
  // innermost open record.
  ISTSLV3* Into(std::uint64_t serial) {
    if (serial == current_ && serial != 0) [[likely]]
      return tslv_.get();
    NotInnermost(serial);
  }

  void Check(HRESULT hr, const char* what) const {
    if (FAILED(hr)) [[unlikely]]
      CallFailed(hr, what);
  }
  TSLV_CPP_COLD [[noreturn]] void CallFailed(HRESULT hr, const char* what) const {
    throw Error(Fault::failure, hr, what, Error::npos, Path());
  }
  TSLV_CPP_COLD [[noreturn]] void Refuse(Fault fault, std::string_view what) const {
    throw Error(fault, what, Error::npos, Path());
  }

  // Opens a record inside the innermost open one, or at the top level.
  std::uint64_t Start(std::uint16_t type, std::uint16_t schema) {
    Usable();
    Check(tslv_->startRecord(type, schema), "the record could not be started");
    const std::uint32_t index = frames_.empty() ? top_count_++ : frames_.back().children++;
    WriteFrame& frame = frames_.push();
    frame.type = type;
    frame.index = index;
    frame.children = 0;
    frame.serial = ++serials_;
    current_ = frame.serial;
    return frame.serial;
  }

  // Ends the record `serial` and any still open inside it; nothing if it
  // has ended already. A record whose end fails stays open.
  void End(std::uint64_t serial) {
    if (serial == current_ && serial != 0) [[likely]] {
      Check(tslv_->endRecord(), "the record could not be ended");
      frames_.pop();
      current_ = frames_.empty() ? 0 : frames_.back().serial;
      return;
    }
    const std::size_t depth = Depth(serial);
    if (depth == frames_.size()) return;
    while (frames_.size() > depth) {
      Check(tslv_->endRecord(), "the record could not be ended");
      frames_.pop();
      current_ = frames_.empty() ? 0 : frames_.back().serial;
    }
  }
  // For destructors: a failure is kept, and reported by the next record(),
  // bytes() or close().
  void EndQuietly(std::uint64_t serial) noexcept {
    try {
      End(serial);
    } catch (const Error& error) {
      if (!deferred_) deferred_ = error;
      usable_ = false;
    } catch (...) {
      if (!deferred_)
        deferred_ = Error(Fault::failure, E_OUTOFMEMORY, "a record could not be ended");
      usable_ = false;
    }
  }
  bool IsOpen(std::uint64_t serial) const noexcept { return Depth(serial) < frames_.size(); }

  std::vector<std::uint8_t> Bytes() const {
    Usable();
    if (!frames_.empty()) Refuse(Fault::misuse, "bytes() while a record is open");
    if (stream_) Refuse(Fault::misuse, "bytes() of a writer into a stream, which keeps none");
    BYTE* buffer = nullptr;
    ULONG size = 0;
    const HRESULT hr = tslv_->getWriteBuf(&buffer, &size);
    std::vector<std::uint8_t> bytes;
    try {
      if (SUCCEEDED(hr)) bytes.assign(buffer, buffer + size);
    } catch (...) {
      CoTaskMemFree(buffer);
      throw;
    }
    CoTaskMemFree(buffer);
    Check(hr, "the finished records could not be copied");
    return bytes;
  }

  // No more records: the stream, if any, is committed and let go.
  void Close() {
    if (closed_) return;
    Usable();
    if (!frames_.empty()) Refuse(Fault::misuse, "close() while a record is open");
    if (stream_) {
      Check(stream_->Commit(0), "the stream could not be committed");
      tslv_->close();
      stream_.reset();
    }
    closed_ = true;
    usable_ = false;
  }

  std::string Path() const { return PathTo(frames_.size()); }
  std::string PathTo(std::size_t depth) const {
    std::string path;
    for (std::size_t d = 0; d < depth && d < frames_.size(); ++d) {
      if (d != 0) path += '/';
      path += std::to_string(frames_[d].type) + "[" + std::to_string(frames_[d].index) + "]";
    }
    return path;
  }

  // Room for one string's bytes, kept from one string to the next.
  std::vector<std::uint8_t>& scratch() noexcept { return scratch_; }

 private:
  void Usable() const {
    if (!usable_) [[unlikely]]
      Unusable();
  }
  TSLV_CPP_COLD [[noreturn]] void Unusable() const {
    if (deferred_) throw *deferred_;
    throw Error(Fault::misuse, "the writer is closed");
  }
  std::size_t Depth(std::uint64_t serial) const noexcept {
    for (std::size_t d = frames_.size(); d-- > 0;) {
      if (frames_[d].serial == serial) return d;
    }
    return frames_.size();
  }
  TSLV_CPP_COLD [[noreturn]] void NotInnermost(std::uint64_t serial) const {
    const std::size_t depth = Depth(serial);
    if (depth == frames_.size()) {
      throw Error(Fault::misuse, serial == 0 ? "the record scope was moved from"
                                             : "a value for a record that has ended");
    }
    throw Error(Fault::misuse, "a value for a record while a record nested in it is open",
                Error::npos, Path());
  }

  ComPtr<IStream> stream_;  // the host's stream or file; none for memory
  Instance tslv_;
  FrameStack<WriteFrame> frames_;
  std::uint32_t top_count_ = 0;
  std::uint64_t serials_ = 0;
  std::uint64_t current_ = 0;  // serial of the innermost open record, 0 for none
  bool closed_ = false;
  bool usable_ = true;  // neither closed nor holding a deferred failure
  std::optional<Error> deferred_;
  std::vector<std::uint8_t> scratch_;
};

// The typed writes, shared by the writer (into its innermost open record)
// and by each record scope (into that record).
template <typename Self>
class ValueWriter {
 public:
  // std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, std::int32_t,
  // std::uint32_t or double.
  template <typename T>
  void write(T value) {
    static_assert(
        requires { FixedSave<T>::Save(nullptr, value); },
        "write(T): T is one of std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, "
        "std::int32_t, std::uint32_t and double");
    ISTSLV3* t = target();
    state().Check(FixedSave<T>::Save(t, value), "the value could not be saved");
  }

  void write_compact16(std::uint16_t value) {
    ISTSLV3* t = target();
    if (value > kMaxCompact16) state().Refuse(Fault::invalid_value, "a compact value above 32767");
    state().Check(t->save16_8(static_cast<SHORT>(value)), "the value could not be saved");
  }
  void write_enum(int value) {
    ISTSLV3* t = target();
    if (value < 0 || value > kMaxCompact16) {
      state().Refuse(Fault::invalid_value, "an enumeration value outside 0 to 32767");
    }
    state().Check(t->saveEnum(value), "the value could not be saved");
  }
  void write_compact32(std::uint32_t value) {
    ISTSLV3* t = target();
    if (value > kMaxCompact32) {
      state().Refuse(Fault::invalid_value, "a compact value above 2147483647");
    }
    state().Check(t->save32_16(static_cast<LONG>(value)), "the value could not be saved");
  }
  void write_twip(std::int32_t value) {
    ISTSLV3* t = target();
    Twips({value});
    state().Check(t->saveTwip(value), "the value could not be saved");
  }
  void write_point(Point point) {
    ISTSLV3* t = target();
    Twips({point.x, point.y});
    state().Check(t->saveTwipPoint(point.x, point.y), "the value could not be saved");
  }
  void write_size(Size size) {
    ISTSLV3* t = target();
    Twips({size.cx, size.cy});
    state().Check(t->saveTwipSize(size.cx, size.cy), "the value could not be saved");
  }
  void write_rect(Rect rect) {
    ISTSLV3* t = target();
    Twips({rect.left, rect.top, rect.right, rect.bottom});
    state().Check(t->saveTwipRect(rect.top, rect.bottom, rect.left, rect.right),
                  "the value could not be saved");
  }

  // Text in the terminated form, as the interface's string save writes it;
  // the empty text as its one 00 byte, which that save leaves out.
  void write_string(std::u16string_view text) {
    ISTSLV3* t = target();
    if (text.find(u'\0') != text.npos) {
      state().Refuse(Fault::invalid_value, "text with a NUL inside");
    }
    std::vector<std::uint8_t>& bytes = state().scratch();
    bytes.resize(text.size() * 3 + 1);
    const std::size_t size = EncodeUtf8(text, bytes.data(), /*strict=*/false);
    bytes[size] = 0;
    SaveText(t, bytes.data(), size + 1);
  }
  void write_utf8(std::string_view text) {
    ISTSLV3* t = target();
    if (text.find('\0') != text.npos) {
      state().Refuse(Fault::invalid_value, "text with a NUL inside");
    }
    if (!IsWellFormedUtf8(text)) state().Refuse(Fault::ill_formed_string, "ill-formed UTF-8");
    std::vector<std::uint8_t>& bytes = state().scratch();
    bytes.assign(text.begin(), text.end());
    bytes.push_back(0);
    SaveText(t, bytes.data(), bytes.size());
  }

  void write_date(std::chrono::sys_days date) {
    ISTSLV3* t = target();
    CheckDate(t->saveDate(InRange(ToDate(date))));
  }
  // A time of day, 0 to 86399 seconds.
  void write_time(std::chrono::seconds time) {
    ISTSLV3* t = target();
    if (time.count() < 0 || time.count() >= kSecondsPerDay) {
      state().Refuse(Fault::invalid_value, "a time of day outside 0 to 86399 seconds");
    }
    CheckDate(t->saveTime(static_cast<double>(time.count()) / kSecondsPerDay));
  }
  void write_date_time(std::chrono::sys_seconds time) {
    ISTSLV3* t = target();
    CheckDate(t->saveDateTime(InRange(ToDate(time))));
  }

  // Raw bytes.
  void write_block(std::span<const std::uint8_t> bytes) {
    ISTSLV3* t = target();
    while (!bytes.empty()) {
      const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
      state().Check(t->saveBlock(const_cast<BYTE*>(bytes.data()), piece),
                    "the bytes could not be saved");
      bytes = bytes.subspan(piece);
    }
  }

 private:
  ISTSLV3* target() { return static_cast<Self&>(*this).target(); }
  WriteState& state() { return static_cast<Self&>(*this).state(); }

  void Twips(std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) {
      if (v < 0) state().Refuse(Fault::invalid_value, "a negative twip");
    }
  }
  void SaveText(ISTSLV3* t, std::uint8_t* bytes, std::size_t size) {
    if (size > 0xFFFFFFFFu) state().Refuse(Fault::invalid_value, "text of 4 GiB or more");
    state().Check(t->saveBlock(bytes, static_cast<ULONG>(size)), "the text could not be saved");
  }
  // The component writes the fields of a DATE its conversion refuses as
  // zeros, a day number of no meaning; such a DATE is refused here.
  DATE InRange(DATE date) {
    if (!(date > kFirstDate && date < kEndDate)) {
      state().Refuse(Fault::invalid_value, "a time outside years 100 to 9999");
    }
    return date;
  }
  void CheckDate(HRESULT hr) {
    if (hr == E_INVALIDARG)
      state().Refuse(Fault::invalid_value, "a time outside years 100 to 9999");
    state().Check(hr, "the time could not be saved");
  }
};

}  // namespace detail

// One open record of a writer; it ends when it goes, or at close().
class RecordScope : public detail::ValueWriter<RecordScope> {
 public:
  RecordScope(RecordScope&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)), serial_(std::exchange(other.serial_, 0)) {}
  RecordScope& operator=(RecordScope&& other) noexcept {
    if (this != &other) {
      if (state_) state_->EndQuietly(serial_);
      state_ = std::exchange(other.state_, nullptr);
      serial_ = std::exchange(other.serial_, 0);
    }
    return *this;
  }
  ~RecordScope() {
    if (state_) state_->EndQuietly(serial_);
  }

  // A record nested in this one, which must be the innermost open record.
  [[nodiscard]] RecordScope record(std::uint16_t type, std::uint16_t schema = kDefaultSchema) {
    state_ref().Into(serial_);
    return RecordScope(state_, state_->Start(type, schema));
  }
  // Ends the record, and any record still open inside it.
  void close() {
    if (state_) state_->End(serial_);
  }
  bool is_open() const noexcept { return state_ && state_->IsOpen(serial_); }

 private:
  friend class Writer;
  friend class detail::ValueWriter<RecordScope>;
  RecordScope(detail::WriteState* state, std::uint64_t serial) : state_(state), serial_(serial) {}

  ISTSLV3* target() { return state_ref().Into(serial_); }
  detail::WriteState& state() { return *state_; }
  detail::WriteState& state_ref() {
    if (!state_) throw Error(Fault::misuse, "the record scope was moved from");
    return *state_;
  }

  detail::WriteState* state_;
  std::uint64_t serial_;
};

// Writes TSLV records into memory, a file, or a stream of the host's from
// where it stands. Each writer holds a component instance of its own.
class Writer : public detail::ValueWriter<Writer> {
 public:
  // Into memory; bytes() gives the finished records.
  explicit Writer(Instance instance = create_instance())
      : state_(std::make_unique<detail::WriteState>(std::move(instance), nullptr)) {}
  // Into the host's stream; each top-level record goes there as it ends.
  explicit Writer(IStream* stream, Instance instance = create_instance())
      : state_(std::make_unique<detail::WriteState>(std::move(instance),
                                                    ComPtr<IStream>::share(stream))) {
    if (stream == nullptr) throw Error(Fault::misuse, "a writer into no stream");
  }
  // Into a new file, or one made empty.
  static Writer to_file(const std::filesystem::path& path, Instance instance = create_instance()) {
    return Writer(detail::OpenFileStream(path, /*write=*/true).get(), std::move(instance));
  }

  // A record inside the innermost open one, or at the top level.
  [[nodiscard]] RecordScope record(std::uint16_t type, std::uint16_t schema = kDefaultSchema) {
    return RecordScope(state_.get(), state_->Start(type, schema));
  }
  // The finished records of a writer into memory; none may be open.
  std::vector<std::uint8_t> bytes() const { return state_->Bytes(); }
  // Ends writing; none may be open. A writer into a file or stream commits
  // it and lets it go.
  void close() { state_->Close(); }

  std::size_t open_records() const noexcept { return state_->open_records(); }
  ISTSLV3* instance() const noexcept { return state_->tslv(); }

 private:
  friend class detail::ValueWriter<Writer>;
  ISTSLV3* target() { return state_->Innermost(); }
  detail::WriteState& state() { return *state_; }

  std::unique_ptr<detail::WriteState> state_;
};

}  // namespace tslv

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_WRITER_HPP_
