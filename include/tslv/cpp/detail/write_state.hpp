// The writing state behind tslv::Writer and its record scopes: the records
// open, outermost first, and what is refused before anything is written.
// Bytes go into the wire core's record builder, or, for a writer of an
// IStream or over an instance of the component, to a backend that makes
// the component's calls. It goes when its writer has gone and no scope
// holds it, so that a scope used after its writer has gone meets an error,
// not freed memory. A scope of an open record is counted by that record:
// opening and ending one touches no count.
#ifndef TSLV_CPP_DETAIL_WRITE_STATE_HPP_
#define TSLV_CPP_DETAIL_WRITE_STATE_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tslv/wire/builder.h>
#include <tslv/wire/coding.h>
#include <tslv/cpp/detail/file.hpp>
#include <tslv/cpp/detail/read_backend.hpp>
#include <tslv/cpp/detail/text.hpp>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv::detail {

// The writer through the component: each call one of its saves, each
// returning the save's result code (0 for success).
class WriteBackend {
 public:
  virtual ~WriteBackend() = default;
  virtual bool keeps_bytes() const noexcept = 0;  // into memory: Take gives them
  virtual std::int32_t Start(std::uint16_t type, std::uint16_t schema) = 0;
  virtual std::int32_t End() = 0;
  virtual std::int32_t Fixed(FixedKind kind, const void* value) = 0;
  virtual std::int32_t Compact16(std::uint16_t value) = 0;
  virtual std::int32_t Compact32(std::uint32_t value) = 0;
  // One twip, two (a point or a size) or four (a rectangle), in wire order.
  virtual std::int32_t Twips(const std::int32_t* twips, std::size_t count) = 0;
  virtual std::int32_t Block(const std::uint8_t* bytes, std::size_t size) = 0;
  virtual std::int32_t Take(std::vector<std::uint8_t>* bytes) = 0;
  virtual std::int32_t Close() = 0;
};

template <typename T>
inline void EncodeAs(std::uint8_t* p, T value) noexcept {
  if constexpr (sizeof(T) == 1) {
    *p = static_cast<std::uint8_t>(value);
  } else if constexpr (sizeof(T) == 2) {
    wire::EncodeFixed16(p, static_cast<std::uint16_t>(value));
  } else if constexpr (std::is_same_v<T, double>) {
    wire::EncodeDouble(p, value);
  } else {
    wire::EncodeFixed32(p, static_cast<std::uint32_t>(value));
  }
}

// What the writer keeps of each open record, in the builder's level for it.
struct WriteNote {
  std::uint64_t serial = 0;    // names the record to its scope
  std::uint32_t children = 0;  // records started in it: the last one's place
  std::uint32_t attached = 0;  // its scope holds the state (a word: stored with children)
};

class WriteState {
 public:
  // Names the innermost open record, for the writer's own writes.
  static constexpr std::uint64_t kInnermost = ~std::uint64_t{0};
  // A writer into a file hands its finished records on in pieces of about this size.
  static constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

  // Into memory.
  WriteState() = default;
  // Into a file.
  explicit WriteState(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  // Through the component.
  explicit WriteState(std::unique_ptr<WriteBackend> backend)
      : core_(false), backend_(std::move(backend)) {}
  WriteState(const WriteState&) = delete;
  WriteState& operator=(const WriteState&) = delete;

  // ---- Lifetime ----

  // The writer's hold, or a scope's whose record has ended; the last goes
  // with the state.
  void Release() noexcept {
    if (--refs_ == 0) delete this;
  }
  // The writer has gone: what it held goes, and every scope left meets an
  // error. A file not closed is closed as it stands. The writer's hold goes
  // with Release.
  void Abandon() noexcept {
    if (file_ && !closed_) {
      try {
        Flush();
        file_->close();
      } catch (...) {
      }
    }
    for (std::size_t d = 0; d < builder_.open_records(); ++d) Detach(builder_.level(d));
    fast_ = 0;
    gone_ = true;
    usable_ = core_ = false;
    deferred_.reset();
    backend_.reset();
    file_.reset();
    builder_.Reset();
    builder_.TrimStorage(0);
  }

  std::size_t open_records() const noexcept { return builder_.open_records(); }

  // ---- Records ----

  // Opens a record inside the innermost open one, or at the top level.
  std::uint64_t Start(std::uint16_t type, std::uint16_t schema) {
    if (core_) [[likely]] {
      if (builder_.Start(type, schema) != Builder::Status::kOk) [[unlikely]]
        OutOfMemory("the record could not be started");
      return Opened();
    }
    return StartFallback(type, schema);
  }

  // Ends the record `serial` and any still open inside it; nothing if it
  // has ended already. A record whose end fails stays open. Its scope, and
  // those of the records inside it, hold the state from then on.
  void End(std::uint64_t serial) {
    const std::size_t depth = Depth(serial);
    while (builder_.open_records() > depth) {
      const bool attached = builder_.current().note().attached != 0;
      EndInnermost();
      if (attached) ++refs_;
    }
  }
  // Opens a record inside the record `serial`, which must be the innermost.
  // Inline where it goes into the builder with room to spare; the scope
  // holds the state through the record.
  TSLV_CPP_INLINE std::uint64_t StartIn(std::uint64_t serial, std::uint16_t type,
                                        std::uint16_t schema) {
    if (serial == fast_) [[likely]] {
      if (builder_.StartNested(type, schema) != Builder::Status::kOk) [[unlikely]]
        OutOfMemory("the record could not be started");
      ++(&builder_.current() - 1)->note().children;
      return Noted(/*core=*/true);
    }
    return StartInFallback(serial, type, schema);
  }

  // For a scope's destructor: ends its record, and lets go of the state
  // where the record had ended before. A failure is kept, and reported by
  // the next record(), bytes() or close().
  TSLV_CPP_INLINE void EndQuietly(std::uint64_t serial) noexcept {
    if (serial == fast_) [[likely]] {
      if (builder_.depth() != 0) [[likely]] {
        // Read before the builder's bytes, which may alias it.
        const std::uint64_t parent = (&builder_.current() - 1)->note().serial;
        if (builder_.EndNested() == Builder::Status::kOk) [[likely]] {
          fast_ = parent;
          return;
        }
      } else if (!file_) {
        if (builder_.EndTopLevel() == Builder::Status::kOk) [[likely]] {
          fast_ = 0;
          return;
        }
      }
    }
    EndQuietlyFallback(serial);
  }
  TSLV_CPP_COLD void EndQuietlyFallback(std::uint64_t serial) noexcept {
    try {
      End(serial);
    } catch (const Error& error) {
      Defer(error);
    } catch (...) {
      Defer(Error(Fault::failure, kOutOfMemoryCode, "a record could not be ended"));
    }
    const std::size_t depth = Depth(serial);
    if (depth < builder_.open_records()) {
      builder_.level(depth).note().attached = 0;  // the record stays, its scope goes
    } else {
      Release();
    }
  }
  // Throws what a scope's end kept from the record it ended, if anything.
  void ThrowKept() const { Usable(); }
  bool IsOpen(std::uint64_t serial) const noexcept {
    return Depth(serial) < builder_.open_records();
  }
  // Refuses unless the record `serial` takes values now.
  void TakesValues(std::uint64_t serial) { Target(serial); }

  std::vector<std::uint8_t> Bytes() {
    Usable();
    if (open_records() != 0) Refuse(Fault::misuse, "bytes() while a record is open");
    if (file_) Refuse(Fault::misuse, "bytes() of a writer into a file, which keeps none");
    if (!backend_) {
      const std::span<const std::uint8_t> finished = builder_.finished();
      return {finished.begin(), finished.end()};
    }
    if (!backend_->keeps_bytes()) {
      Refuse(Fault::misuse, "bytes() of a writer into a stream, which keeps none");
    }
    std::vector<std::uint8_t> bytes;
    Check(backend_->Take(&bytes), "the finished records could not be copied");
    return bytes;
  }

  // No more records: a file or stream has every byte and is let go.
  void Close() {
    if (closed_) return;
    Usable();
    if (open_records() != 0) Refuse(Fault::misuse, "close() while a record is open");
    if (backend_) {
      Check(backend_->Close(), "the stream could not be committed");
    } else if (file_) {
      Flush();
      file_->close();
      file_.reset();
    }
    closed_ = true;
    usable_ = core_ = false;
    fast_ = 0;
  }

  std::string Path() const {
    std::string path;
    for (std::size_t d = 0; d < builder_.open_records(); ++d) {
      // A record's place among its siblings: those started before it.
      const std::uint32_t index =
          d == 0 ? top_count_ - 1 : builder_.level(d - 1).note().children - 1;
      if (d != 0) path += '/';
      path += std::to_string(builder_.level(d).type()) + "[" + std::to_string(index) + "]";
    }
    return path;
  }

  // ---- Values: into the record `serial`, which must be the innermost open
  // one, or kInnermost ----

  template <FixedWidth T>
  void WriteFixed(std::uint64_t serial, T value) {
    if (serial == fast_ || (serial == kInnermost && fast_ != 0)) [[likely]] {
      if (builder_.room() >= sizeof(T)) [[likely]] {
        EncodeAs(builder_.end(), value);
        builder_.Commit(sizeof(T));
        return;
      }
    }
    WriteFixedFallback(serial, value);
  }
  template <FixedWidth T>
  void WriteFixedMany(std::uint64_t serial, const T* values, std::size_t count) {
    Target(serial);
    if (backend_) {
      for (std::size_t i = 0; i < count; ++i) {
        Check(backend_->Fixed(kFixedKind<T>, &values[i]), "the value could not be saved");
      }
      return;
    }
    if (count > (~std::size_t{0} >> 4)) OutOfMemory("the values could not be saved");
    std::uint8_t* p = Room(count * sizeof(T));
    for (std::size_t i = 0; i < count; ++i) EncodeAs(p + i * sizeof(T), values[i]);
    builder_.Commit(count * sizeof(T));
  }

  void WriteCompact16(std::uint64_t serial, std::uint16_t value) {
    Target(serial);
    if (value > kMaxCompact16) Refuse(Fault::invalid_value, "a compact value above 32767");
    if (backend_) return Check(backend_->Compact16(value), "the value could not be saved");
    builder_.Commit(wire::EncodeCompact16(Room(2), value));
  }
  void WriteEnum(std::uint64_t serial, int value) {
    Target(serial);
    if (value < 0 || value > kMaxCompact16) {
      Refuse(Fault::invalid_value, "an enumeration value outside 0 to 32767");
    }
    const auto compact = static_cast<std::uint16_t>(value);
    if (backend_) return Check(backend_->Compact16(compact), "the value could not be saved");
    builder_.Commit(wire::EncodeCompact16(Room(2), compact));
  }
  void WriteCompact32(std::uint64_t serial, std::uint32_t value) {
    Target(serial);
    if (value > kMaxCompact32) Refuse(Fault::invalid_value, "a compact value above 2147483647");
    if (backend_) return Check(backend_->Compact32(value), "the value could not be saved");
    builder_.Commit(wire::EncodeCompact32(Room(4), value));
  }
  // Twips, never negative: one, two or four, in wire order.
  void WriteTwips(std::uint64_t serial, const std::int32_t* twips, std::size_t count) {
    Target(serial);
    for (std::size_t i = 0; i < count; ++i) {
      if (twips[i] < 0) Refuse(Fault::invalid_value, "a negative twip");
    }
    if (backend_) return Check(backend_->Twips(twips, count), "the value could not be saved");
    std::uint8_t* const start = Room(4 * count);
    std::uint8_t* p = start;
    for (std::size_t i = 0; i < count; ++i) {
      p += wire::EncodeCompact32(p, static_cast<std::uint32_t>(twips[i]));
    }
    builder_.Commit(static_cast<std::size_t>(p - start));
  }

  // Text in the terminated form: its bytes, which hold no 00, and the 00.
  void WriteText(std::uint64_t serial, std::string_view utf8) {
    Target(serial);
    if (utf8.find('\0') != utf8.npos) Refuse(Fault::invalid_value, "text with a NUL inside");
    if (!IsWellFormedUtf8(utf8)) Refuse(Fault::ill_formed_string, "ill-formed UTF-8");
    PutText(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
  }
  void WriteText(std::uint64_t serial, std::u16string_view text) {
    Target(serial);
    if (text.find(u'\0') != text.npos) Refuse(Fault::invalid_value, "text with a NUL inside");
    if (text.size() > (~std::size_t{0} >> 2)) OutOfMemory("the text could not be saved");
    if (backend_) {
      scratch_.resize(text.size() * 3 + 1);
      const std::size_t size = EncodeUtf8(text, scratch_.data(), /*strict=*/false);
      PutText(scratch_.data(), size);
      return;
    }
    TextTooLong(Utf8Length(text));
    std::uint8_t* const p = Room(text.size() * 3 + 1);
    const std::size_t size = EncodeUtf8(text, p, /*strict=*/false);
    p[size] = wire::string_form::kTerminator;
    builder_.Commit(size + 1);
  }

  void WriteBlock(std::uint64_t serial, std::span<const std::uint8_t> bytes) {
    Target(serial);
    if (backend_) {
      while (!bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
        Check(backend_->Block(bytes.data(), piece), "the bytes could not be saved");
        bytes = bytes.subspan(piece);
      }
      return;
    }
    if (!builder_.Append(bytes.data(), bytes.size())) OutOfMemory("the bytes could not be saved");
  }

  TSLV_CPP_COLD [[noreturn]] void Refuse(Fault fault, std::string_view what) const {
    throw Error(fault, what, Error::npos, Path());
  }

 private:
  using Builder = wire::BasicRecordBuilder<WriteNote>;

  ~WriteState() = default;

  // Checks that the record `serial` takes values now.
  void Target(std::uint64_t serial) {
    if (serial == fast_ || (serial == kInnermost && fast_ != 0)) [[likely]]
      return;
    if (serial == kInnermost) {
      if (Innermost() == 0) [[unlikely]] {
        if (gone_) Gone();
        throw Error(Fault::misuse, closed_ ? "the writer is closed" : "a value outside any record");
      }
      return;
    }
    if (serial == Innermost() && serial != 0) return;
    NotInnermost(serial);
  }
  // The serial of the innermost open record, 0 for none.
  std::uint64_t Innermost() const noexcept {
    return builder_.open_records() != 0 ? builder_.current().note().serial : 0;
  }
  TSLV_CPP_COLD [[noreturn]] void NotInnermost(std::uint64_t serial) const {
    if (gone_) Gone();
    const std::size_t depth = Depth(serial);
    if (depth == builder_.open_records()) {
      throw Error(Fault::misuse, serial == 0 ? "the record scope was moved from"
                                             : "a value for a record that has ended");
    }
    throw Error(Fault::misuse, "a value for a record while a record nested in it is open",
                Error::npos, Path());
  }

  template <FixedWidth T>
  TSLV_CPP_COLD void WriteFixedFallback(std::uint64_t serial, T value) {
    Target(serial);
    if (backend_)
      return Check(backend_->Fixed(kFixedKind<T>, &value), "the value could not be saved");
    EncodeAs(Room(sizeof(T)), value);
    builder_.Commit(sizeof(T));
  }

  // Room for n bytes in the innermost record.
  std::uint8_t* Room(std::size_t n) {
    std::uint8_t* p = builder_.Extend(n);
    if (p == nullptr) [[unlikely]]
      OutOfMemory("the value could not be saved");
    return p;
  }

  void TextTooLong(std::size_t bytes) const {
    if (bytes >= 0xFFFFFFFFu) Refuse(Fault::invalid_value, "text of 4 GiB or more");
  }
  void PutText(const std::uint8_t* bytes, std::size_t size) {
    TextTooLong(size);
    if (backend_) {
      scratch_.assign(bytes, bytes + size);
      scratch_.push_back(wire::string_form::kTerminator);
      return Check(backend_->Block(scratch_.data(), scratch_.size()),
                   "the text could not be saved");
    }
    std::uint8_t* const p = Room(size + 1);
    if (size != 0) std::memcpy(p, bytes, size);
    p[size] = wire::string_form::kTerminator;
    builder_.Commit(size + 1);
  }

  // The record the builder has just opened: its note, and its place
  // among its siblings.
  std::uint64_t Opened() {
    if (builder_.depth() == 0) {
      ++top_count_;
    } else {
      ++builder_.level(builder_.depth() - 1).note().children;
    }
    return Noted(core_);
  }
  std::uint64_t Noted(bool core) {
    const std::uint64_t serial = ++serials_;
    builder_.current().note() = {.serial = serial, .children = 0, .attached = 1};
    fast_ = core ? serial : 0;
    return serial;
  }
  TSLV_CPP_COLD std::uint64_t StartInFallback(std::uint64_t serial, std::uint16_t type,
                                              std::uint16_t schema) {
    Target(serial);
    return Start(type, schema);
  }
  // Through the component: the builder keeps the level, and no bytes but
  // the room of the records open.
  TSLV_CPP_COLD std::uint64_t StartFallback(std::uint16_t type, std::uint16_t schema) {
    Usable();
    if (builder_.Start(type, schema) != Builder::Status::kOk)
      OutOfMemory("the record could not be started");
    const std::int32_t code = backend_->Start(type, schema);
    if (code < 0) {
      if (builder_.depth() != 0) {
        builder_.DropNested();
      } else {
        builder_.DropTopLevel();
      }
      Check(code, "the record could not be started");
    }
    return Opened();
  }

  // A record is ending other than by its own scope's end, which holds the
  // state from then on.
  void Detach(Builder::Level& level) noexcept {
    if (level.note().attached != 0) ++refs_;
    level.note().attached = 0;
  }

  void EndInnermost() {
    const bool top = builder_.depth() == 0;
    if (backend_) {
      Check(backend_->End(), "the record could not be ended");
      if (top) {
        builder_.DropTopLevel();
      } else {
        builder_.DropNested();
      }
    } else {
      const auto status = top ? builder_.EndTopLevel() : builder_.EndNested();
      if (status != Builder::Status::kOk) OutOfMemory("the record could not be ended");
      if (top && file_ && builder_.finished().size() >= kFlushAt) Flush();
    }
    fast_ = core_ && !top ? builder_.current().note().serial : 0;
  }
  void Flush() {
    const std::span<const std::uint8_t> finished = builder_.finished();
    if (!finished.empty()) {
      try {
        file_->write(finished.data(), finished.size());
      } catch (const Error& error) {
        Defer(error);
        throw;
      }
    }
    builder_.DropFinished();
  }

  void Check(std::int32_t code, const char* what) const {
    if (code < 0) [[unlikely]]
      throw Error(Fault::failure, code, what, Error::npos, Path());
  }
  TSLV_CPP_COLD [[noreturn]] void OutOfMemory(const char* what) const {
    throw Error(Fault::failure, kOutOfMemoryCode, what, Error::npos, Path());
  }

  void Usable() const {
    if (!usable_) [[unlikely]]
      Unusable();
  }
  TSLV_CPP_COLD [[noreturn]] static void Gone() {
    throw Error(Fault::misuse, "the writer has gone; its records can no longer be written");
  }
  TSLV_CPP_COLD [[noreturn]] void Unusable() const {
    if (gone_) Gone();
    if (deferred_) throw *deferred_;
    throw Error(Fault::misuse, "the writer is closed");
  }
  void Defer(const Error& error) noexcept {
    if (!deferred_) deferred_ = error;
    usable_ = core_ = false;
    fast_ = 0;
  }
  // The open record `serial`'s depth; open_records() where none is.
  std::size_t Depth(std::uint64_t serial) const noexcept {
    const std::size_t open = builder_.open_records();
    for (std::size_t d = open; d-- > 0;) {
      if (builder_.level(d).note().serial == serial) return d;
    }
    return open;
  }

  bool core_ = true;  // usable, and into the builder
  // The open records, outermost first, each with its note; through the
  // component, the levels alone.
  Builder builder_;
  // The innermost open record's serial where values go into the builder,
  // else 0.
  std::uint64_t fast_ = 0;
  std::uint32_t top_count_ = 0;
  std::uint64_t refs_ = 1;  // the writer's, and each of the scopes whose record has ended
  std::uint64_t serials_ = 0;
  bool closed_ = false;
  bool gone_ = false;   // the writer has gone; its scopes are all that hold the state
  bool usable_ = true;  // neither closed nor holding a deferred failure
  std::optional<Error> deferred_;
  std::unique_ptr<WriteBackend> backend_;
  std::unique_ptr<OutputFile> file_;
  std::vector<std::uint8_t> scratch_;  // one string's bytes for the backend
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_WRITE_STATE_HPP_
