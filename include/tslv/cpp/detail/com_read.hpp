// The reader through the component, behind a tslv::Reader of an IStream or
// over an instance: where the data stands, the open records from the
// outermost in, and every read checked against the end of the record it is
// in, as the core's reader checks them.
//
// The component counts only the current top-level record and leaves bounds
// to its host. The cursor knows the offset of every byte it has the
// component read, and from the headers where each open record ends; the
// component's own unread count serves only to learn how many bytes a load
// of variable size took. Headers are read in place (readHeader) and records
// stepped over with the component's `seek`.
#ifndef TSLV_CPP_DETAIL_COM_READ_HPP_
#define TSLV_CPP_DETAIL_COM_READ_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>
#include <tslv/wire/coding.h>
#include <tslv/cpp/detail/com_streams.hpp>
#include <tslv/cpp/detail/frame_stack.hpp>
#include <tslv/cpp/detail/read_backend.hpp>
#include <tslv/cpp/detail/text.hpp>
#include <tslv/cpp/error.hpp>
#include <tslv/cpp/values.hpp>

namespace tslv::detail {

// The loads of the fixed-width forms, by the host type they give.
template <typename T>
struct FixedLoad;
template <>
struct FixedLoad<std::uint8_t> {
  using Wire = BYTE;
  static HRESULT Load(ISTSLV3* t, Wire* v, VARIANT_BOOL* end) { return t->loadByte(v, end); }
};
template <>
struct FixedLoad<std::int8_t> {
  using Wire = CHAR;
  static HRESULT Load(ISTSLV3* t, Wire* v, VARIANT_BOOL* end) { return t->loadSChar(v, end); }
};
template <>
struct FixedLoad<std::int16_t> {
  using Wire = SHORT;
  static HRESULT Load(ISTSLV3* t, Wire* v, VARIANT_BOOL* end) { return t->loadShort(v, end); }
};
template <>
struct FixedLoad<std::uint16_t> {
  using Wire = USHORT;
  static HRESULT Load(ISTSLV3* t, Wire* v, VARIANT_BOOL* end) { return t->loadUShort(v, end); }
};
template <>
struct FixedLoad<std::int32_t> {
  using Wire = LONG;
  static HRESULT Load(ISTSLV3* t, Wire* v, VARIANT_BOOL* end) { return t->loadLong(v, end); }
};
template <>
struct FixedLoad<std::uint32_t> {
  using Wire = ULONG;
  static HRESULT Load(ISTSLV3* t, Wire* v, VARIANT_BOOL* end) { return t->loadULong(v, end); }
};
template <>
struct FixedLoad<double> {
  using Wire = DOUBLE;
  static HRESULT Load(ISTSLV3* t, Wire* v, VARIANT_BOOL* end) { return t->loadDouble(v, end); }
};

// Calls `f` with a pointer to a value of the kind's host type.
template <typename F>
void WithFixed(FixedKind kind, void* out, F&& f) {
  switch (kind) {
    case FixedKind::u8:
      return f(static_cast<std::uint8_t*>(out));
    case FixedKind::i8:
      return f(static_cast<std::int8_t*>(out));
    case FixedKind::i16:
      return f(static_cast<std::int16_t*>(out));
    case FixedKind::u16:
      return f(static_cast<std::uint16_t*>(out));
    case FixedKind::i32:
      return f(static_cast<std::int32_t*>(out));
    case FixedKind::u32:
      return f(static_cast<std::uint32_t*>(out));
    case FixedKind::f64:
      return f(static_cast<double*>(out));
  }
}

class ComReadCursor final : public ReadBackend {
 public:
  // Reads `stream` from its current position on.
  ComReadCursor(ComPtr<ISTSLV3> tslv, ComPtr<IStream> stream)
      : stream_(std::move(stream)), tslv_(std::move(tslv)) {
    if (!tslv_ || !stream_) throw Error(Fault::misuse, "a reader needs an instance and a stream");
    ULARGE_INTEGER start{};
    LARGE_INTEGER here{};
    HRESULT hr = stream_->Seek(here, STREAM_SEEK_CUR, &start);
    if (FAILED(hr)) throw Error(Fault::failure, hr, "the stream gave no position");
    STATSTG stat{};
    if (SUCCEEDED(stream_->Stat(&stat, STATFLAG_NONAME)) &&
        stat.cbSize.QuadPart >= start.QuadPart) {
      data_end_ = stat.cbSize.QuadPart - start.QuadPart;
    }
    // init moves the stream to its start; the data begins where it stood.
    hr = tslv_->init(stream_.get());
    if (FAILED(hr)) throw Error(Fault::failure, hr, "the component refused the stream");
    if (start.QuadPart != 0) {
      LARGE_INTEGER back{};
      back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
      hr = stream_->Seek(back, STREAM_SEEK_SET, nullptr);
      if (FAILED(hr)) throw Error(Fault::failure, hr, "the stream did not go back to its position");
    }
  }
  ComReadCursor(const ComReadCursor&) = delete;
  ComReadCursor& operator=(const ComReadCursor&) = delete;

  std::uint64_t size() const noexcept override { return data_end_; }
  std::uint64_t position() const noexcept override { return Pos(); }

  void ReadFixed(std::uint64_t serial, FixedKind kind, void* out) override {
    WithFixed(kind, out, [&](auto* value) {
      *value = ReadFixedOf<std::remove_pointer_t<decltype(value)>>(serial);
    });
  }
  void ReadFixedMany(std::uint64_t serial, FixedKind kind, void* out, std::size_t count) override {
    WithFixed(kind, out, [&](auto* values) { ReadFixedManyOf(serial, values, count); });
  }
  bool TryReadFixed(std::uint64_t serial, FixedKind kind, void* out) noexcept override {
    bool read = false;
    WithFixed(kind, out, [&](auto* value) { read = TryReadFixedOf(serial, value); });
    return read;
  }
  void ReadTwips(std::uint64_t serial, std::int32_t* twips, std::size_t count) override {
    if (count == 2) {
      LONG x = 0, y = 0;
      LoadVariable(serial, 4, [&](VARIANT_BOOL* end) { return tslv_->loadTwipPoint(&x, &y, end); });
      twips[0] = static_cast<std::int32_t>(x);
      twips[1] = static_cast<std::int32_t>(y);
      return;
    }
    LONG top = 0, bottom = 0, left = 0, right = 0;
    LoadVariable(serial, 8, [&](VARIANT_BOOL* end) {
      return tslv_->loadTwipRect(&top, &bottom, &left, &right, end);
    });
    twips[0] = static_cast<std::int32_t>(left);
    twips[1] = static_cast<std::int32_t>(top);
    twips[2] = static_cast<std::int32_t>(right);
    twips[3] = static_cast<std::int32_t>(bottom);
  }
  // The numbers of a date-time, read as loadLong reads them.
  void ReadDayAndSeconds(std::uint64_t serial, std::int32_t* day, std::int32_t* seconds) override {
    LONG d = 0, s = 0;
    Load<8>(serial, kHere, [&](VARIANT_BOOL* end) {
      const HRESULT hr = tslv_->loadLong(&d, end);
      if (FAILED(hr) || *end) return hr;
      return tslv_->loadLong(&s, end);
    });
    *day = static_cast<std::int32_t>(d);
    *seconds = static_cast<std::int32_t>(s);
  }

  // ---- Records ----

  // The next top-level record, or null at the clean end of the data.
  const ReadFrame* NextTop() override {
    if (failed_) [[unlikely]]
      throw *failed_;
    idle_pos_ = Pos();
    frames_.clear();
    current_ = 0;
    const std::uint64_t at = next_top_;
    if (data_end_ != kUnknown && at >= data_end_) return nullptr;
    // Short of the next record, where the component's count runs out there
    // (after a record entered by loadHeader and read by loads alone), its
    // loadHeader steps there itself; a record it enters is counted from its
    // length, so that the next one can be found the same way. Data of
    // unknown size is read with readHeader, whose count tells a clean end
    // from a header cut short.
    bool by_count = data_end_ != kUnknown && counted_from_ == at && idle_pos_ != at;
    if (!by_count && idle_pos_ != at) {
      MoveTo(at);  // the count is 0 there now
      by_count = data_end_ != kUnknown;
    }
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = by_count ? tslv_->loadHeader(&hdr, &end) : tslv_->readHeader(&hdr, &end);
    if (FAILED(hr) || end) [[unlikely]] {
      if (FAILED(hr)) Fatal(Error(Fault::failure, hr, "the header could not be read", at), at);
      // Where the data's size is known, it does not end here.
      if (data_end_ == kUnknown && Consumed() == 0) return nullptr;
      Fatal(Error(Fault::truncated_header, "the data ends inside a record header", at,
                  StepText(hdr, top_count_)),
            at);
    }
    const ReadFrame& frame = Push(hdr, at, top_count_++);
    if (by_count) counted_from_ = frame.end;  // the count is the record's length
    if (data_end_ != kUnknown && frame.end > data_end_) [[unlikely]]
      LengthPastData(frame);
    next_top_ = frame.end;
    return &frame;
  }

  // The next record nested in the record `parent`, read where that record
  // stands, or null at its end. A nested record still open is left first.
  const ReadFrame* NextChild(std::uint64_t parent) override {
    std::size_t depth;
    std::uint64_t at;
    if (left_ == 0 && frames_.size() >= 2 && frames_[frames_.size() - 2].serial == parent)
        [[likely]] {
      // The last child was read to its end, where the next one begins: the
      // parent becomes the current record again only if none does.
      depth = frames_.size() - 2;
      at = current_end_;
      frames_.pop();
    } else {
      depth = Enter(parent);
      at = Pos();
    }
    const std::uint64_t up_end = frames_[depth].end;
    const std::uint32_t index = frames_[depth].children;
    if (up_end - at < 2 || at >= up_end) [[unlikely]] {
      MakeCurrent(depth, at);
      if (at >= up_end) return nullptr;
      NoRoomForHeader(depth, at, index);
    }
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = tslv_->readHeader(&hdr, &end);
    if (FAILED(hr) || end) [[unlikely]] {
      MakeCurrent(depth, at);
      HeaderFailed(depth, at, index, hr, hdr);
    }
    ++frames_[depth].children;
    const ReadFrame& frame = Push(hdr, at, index);
    if (frame.end > up_end || at + frame.header.header_length > up_end) [[unlikely]]
      PastEnclosingRecord(up_end);
    return &frame;
  }

  // Leaves the record `serial` (and any record open inside it); the
  // enclosing record reads on after it.
  void Leave(std::uint64_t serial) override {
    const std::size_t depth = Find(serial);
    const std::uint64_t end = frames_[depth].end;
    frames_.truncate(depth);
    Innermost();
    if (depth != 0) MoveTo(end);  // a top-level record is stepped over by the next header read
  }

  // Steps over `bytes` bytes of the record `serial`.
  void Skip(std::uint64_t serial, std::uint64_t bytes) override {
    ReadFrame& frame = Current(serial);
    if (bytes > frame.end - Pos()) PastEnd(frame, bytes, Pos());
    MoveTo(Pos() + bytes);
  }

  // Bytes of the record `serial` still to read; 0 for a record left.
  std::uint64_t Remaining(std::uint64_t serial) const noexcept override {
    for (std::size_t d = frames_.size(); d-- > 0;) {
      if (frames_[d].serial != serial) continue;
      const std::uint64_t at = d + 1 < frames_.size() ? frames_[d + 1].end : Pos();
      return frames_[d].end - at;
    }
    return 0;
  }

  // The path of the record `serial`: each record from the outermost, as its
  // type and, in brackets, its place among the records of its level.
  std::string PathOf(std::uint64_t serial) const override {
    for (std::size_t d = frames_.size(); d-- > 0;) {
      if (frames_[d].serial == serial) return Path(d);
    }
    throw Error(Fault::misuse, "the record was left; its path is gone");
  }

  // ---- Values ----

  template <FixedWidth T>
  T ReadFixedOf(std::uint64_t serial) {
    typename FixedLoad<T>::Wire value{};
    Load<sizeof value>(serial, kHere, [&](VARIANT_BOOL* end) {
      return FixedLoad<T>::Load(tslv_.get(), &value, end);
    });
    return static_cast<T>(value);
  }

  // `count` values at once: the bounds are checked once for all of them.
  template <FixedWidth T>
  void ReadFixedManyOf(std::uint64_t serial, T* values, std::size_t count) {
    using Wire = typename FixedLoad<T>::Wire;
    if (serial != current_ || left_ / sizeof(Wire) < count) {
      const ReadFrame& frame = Current(serial);
      if (left_ / sizeof(Wire) < count) PastEnd(frame, count * sizeof(Wire), Pos());
    }
    for (std::size_t i = 0; i < count; ++i) {
      Wire value{};
      VARIANT_BOOL end = VARIANT_FALSE;
      const HRESULT hr = FixedLoad<T>::Load(tslv_.get(), &value, &end);
      if (FAILED(hr) || end) [[unlikely]] {
        left_ -= i * sizeof(Wire);
        Failed(frames_.back(), hr, Pos());
      }
      values[i] = static_cast<T>(value);
    }
    left_ -= count * sizeof(Wire);
  }

  // The non-throwing read: false where read would throw. A record with a
  // nested one still open leaves it first, if it can.
  template <FixedWidth T>
  bool TryReadFixedOf(std::uint64_t serial, T* out) noexcept {
    typename FixedLoad<T>::Wire value{};
    if (serial != current_) [[unlikely]] {
      try {
        Current(serial);
      } catch (...) {
        return false;
      }
    }
    if (left_ < sizeof value) return false;
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = FixedLoad<T>::Load(tslv_.get(), &value, &end);
    if (FAILED(hr) || end) {
      Advance(FAILED(hr) ? 0 : ConsumedOrZero());
      return false;
    }
    left_ -= sizeof value;
    *out = static_cast<T>(value);
    return true;
  }

  // The 8/16 and 16/32 compact forms: bit 7 of the first byte asks for the
  // longer form. Read here from their bytes, so that the cursor knows
  // their size without asking the component.
  std::uint16_t ReadCompact16(std::uint64_t serial) override {
    Current(serial);  // a value's offset is where it begins, after any record left
    const std::uint64_t start = Pos();
    std::uint8_t form[2] = {};
    Load<1>(serial, start, [&](VARIANT_BOOL* end) { return tslv_->loadByte(&form[0], end); });
    if (wire::Compact16SizeAt(form[0]) == 2) {
      Load<1>(serial, start, [&](VARIANT_BOOL* end) { return tslv_->loadByte(&form[1], end); });
    }
    return wire::DecodeCompact16(form);
  }
  std::uint32_t ReadCompact32(std::uint64_t serial) override {
    Current(serial);
    const std::uint64_t start = Pos();
    USHORT high = 0;
    USHORT low = 0;
    Load<2>(serial, start, [&](VARIANT_BOOL* end) { return tslv_->loadUShort(&high, end); });
    std::uint8_t form[4];
    wire::EncodeFixed16(form, high);
    if (wire::Compact32SizeAt(form[0]) == 4) {
      Load<2>(serial, start, [&](VARIANT_BOOL* end) { return tslv_->loadUShort(&low, end); });
    }
    wire::EncodeFixed16(form + 2, low);
    return wire::DecodeCompact32(form);
  }

  void ReadBlock(std::uint64_t serial, std::uint8_t* bytes, std::size_t size) override {
    ReadFrame& frame = Current(serial);
    if (size > frame.end - Pos()) PastEnd(frame, size, Pos());
    while (size > 0) {
      const auto piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
      VARIANT_BOOL end = VARIANT_FALSE;
      const std::uint64_t start = Pos();
      const HRESULT hr = tslv_->loadBlock(bytes, piece, &end);
      if (hr != S_OK || end) Failed(frame, hr, start);
      Advance(piece);
      bytes += piece;
      size -= piece;
    }
  }

  // The next string, as the component reads it in the record's own form.
  void ReadText(std::uint64_t serial, std::u16string& text) override {
    ReadFrame& frame = Current(serial);
    const std::uint64_t start = Pos();
    const std::uint64_t left = frame.end - start;
    if (left == 0) PastEnd(frame, 1, start);
    UseStringFormOf(frame);
    text.clear();
    sink_.Target(&text);
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = tslv_->loadString(&sink_, &end);
    sink_.Target(nullptr);
    const std::uint32_t consumed = Consumed();
    Advance(consumed);
    if (hr == E_FAIL) {
      // The data ended before the string did.
      if (Pos() > frame.end) MoveTo(frame.end);
      throw Error(Fault::truncated_value, "the data ends inside a string", start, Path(frame));
    }
    if (FAILED(hr))
      throw Error(Fault::failure, hr, "the string could not be read", start, Path(frame));
    if (consumed > left) {
      MoveTo(frame.end);
      throw Error(Fault::read_past_record, "the string runs past the end of the record", start,
                  Path(frame));
    }
    const std::size_t bytes = Utf8Length(text);
    // A terminated string whose every byte became text: the usual case.
    if (consumed == bytes + 1) return;
    CheckOtherString(frame, start, consumed, bytes);
  }

  // The next string as UTF-8, which has no form for a lone surrogate.
  void ReadUtf8(std::uint64_t serial, std::string& text) override {
    Current(serial);  // a record open inside is left first: the string begins after it
    const std::uint64_t start = Pos();
    ReadText(serial, units_);
    text.resize(units_.size() * 3);
    const std::size_t size =
        EncodeUtf8(units_, reinterpret_cast<std::uint8_t*>(text.data()), /*strict=*/true);
    if (size == kNotConverted) {
      text.clear();
      throw Error(Fault::ill_formed_string,
                  "the string holds a lone surrogate, which UTF-8 has not", start, PathOf(serial));
    }
    text.resize(size);
  }

 private:
  // ---- Records ----

  // The record whose header was just read at `at`; the stream stands at
  // its value area.
  const ReadFrame& Push(const TSLVHeaderDataTag& hdr, std::uint64_t at, std::uint32_t index) {
    // Each field as wide as the component stored it: a wider load over
    // fields stored apart waits for the stores to land.
    const volatile TSLVHeaderDataTag& fields = hdr;
    const Header header{fields.recordType, fields.schema, fields.byteValueLength,
                        fields.headerLength};
    ReadFrame& frame = frames_.push();
    frame.header = header;
    frame.offset = at;
    frame.end = at + header.header_length + header.length;
    frame.serial = ++serials_;
    frame.index = index;
    frame.children = 0;
    frame.length_prefixed = -1;
    current_ = frame.serial;
    current_end_ = frame.end;
    left_ = header.length;
    string_form_of_ = frame.serial;  // the component takes the string form from each header
    return frame;
  }

  TSLV_CPP_COLD [[noreturn]] void NoRoomForHeader(std::size_t depth, std::uint64_t at,
                                                  std::uint32_t index) const {
    throw Error(Fault::length_past_record,
                "1 byte is left in the record, too short for a record header", at,
                Path(depth) + "/?[" + std::to_string(index) + "]");
  }

  TSLV_CPP_COLD [[noreturn]] void LengthPastData(const ReadFrame& frame) {
    Fatal(Error(Fault::length_past_data,
                "the record's length " + std::to_string(frame.header.length) +
                    " reaches past the end of the data (" + BytesText(data_end_ - Pos()) + " left)",
                frame.offset, Path(0)),
          frame.offset);
  }

  // A nested header that failed, or met the end of the data, at `at` in
  // the record at `depth`.
  TSLV_CPP_COLD [[noreturn]] void HeaderFailed(std::size_t depth, std::uint64_t at,
                                               std::uint32_t index, HRESULT hr,
                                               const TSLVHeaderDataTag& hdr) {
    if (FAILED(hr)) throw Error(Fault::failure, hr, "the header could not be read", at);
    Advance(Consumed());
    const std::string path = Path(depth) + "/" + StepText(hdr, index);
    MoveTo(std::min(Pos(), frames_[depth].end));
    // Data of known size holds the whole enclosing record.
    if (data_end_ != kUnknown) {
      throw Error(Fault::length_past_record,
                  "the record header runs past the end of its enclosing record", at, path);
    }
    throw Error(Fault::truncated_header, "the data ends inside a record header", at, path);
  }

  // The nested record just read reaches past its enclosing one, which
  // stays current, read on from where the bad header ended.
  TSLV_CPP_COLD [[noreturn]] void PastEnclosingRecord(std::uint64_t up_end) {
    const ReadFrame& frame = frames_.back();
    const std::string what = Pos() > up_end
                                 ? "the record header runs past the end of its enclosing record"
                                 : "the record's length " + std::to_string(frame.header.length) +
                                       " reaches past the end of its enclosing record (" +
                                       BytesText(up_end - Pos()) + " left)";
    Error error(Fault::length_past_record, what, frame.offset, Path(frames_.size() - 1));
    frames_.pop();
    Innermost();
    if (Pos() > up_end) MoveTo(up_end);
    throw error;
  }

  // A fault in the structure of the top-level records: nothing after it
  // can be found, so every later call reports it again.
  // The position is taken as `at`, the header's, which nothing moves
  // from again.
  TSLV_CPP_COLD [[noreturn]] void Fatal(Error error, std::uint64_t at) {
    failed_ = error;
    frames_.clear();
    Innermost();
    idle_pos_ = at;
    throw error;
  }

  // Makes the record at `depth`, the innermost one open, current, with the
  // stream standing at `at`.
  void MakeCurrent(std::size_t depth, std::uint64_t at) noexcept {
    current_ = frames_[depth].serial;
    current_end_ = frames_[depth].end;
    left_ = current_end_ - at;
  }

  // Takes note of the innermost open record.
  void Innermost() noexcept {
    const std::uint64_t at = Pos();
    current_ = frames_.empty() ? 0 : frames_.back().serial;
    current_end_ = frames_.empty() ? 0 : frames_.back().end;
    SetPos(at);
  }

  std::uint64_t Pos() const noexcept { return current_ != 0 ? current_end_ - left_ : idle_pos_; }
  void SetPos(std::uint64_t at) noexcept {
    if (current_ != 0) {
      left_ = current_end_ - at;
    } else {
      idle_pos_ = at;
    }
  }
  // Positions past the innermost record's end wrap around in left_ and come
  // back whole in Pos().
  void Advance(std::uint64_t bytes) noexcept {
    if (current_ != 0) {
      left_ -= bytes;
    } else {
      idle_pos_ += bytes;
    }
  }

  // The innermost open record, when `serial` names it.
  ReadFrame& Current(std::uint64_t serial) {
    if (serial == current_) [[likely]]
      return frames_.back();
    return frames_[Enter(serial)];
  }

  // Makes the record `serial` the innermost one open, leaving the records
  // open inside it.
  std::size_t Enter(std::uint64_t serial) {
    if (serial == current_) return frames_.size() - 1;
    return LeaveNestedRecords(serial);
  }
  std::size_t LeaveNestedRecords(std::uint64_t serial) {
    // The usual case: the record's last nested record is still open.
    const std::size_t depth = frames_.size() >= 2 && frames_[frames_.size() - 2].serial == serial
                                  ? frames_.size() - 2
                                  : Find(serial);
    const std::uint64_t at = Pos();
    const std::uint64_t end = frames_[depth + 1].end;
    frames_.truncate(depth + 1);
    MakeCurrent(depth, at);
    MoveTo(end);
    return depth;
  }

  std::size_t Find(std::uint64_t serial) const {
    if (failed_) throw *failed_;
    for (std::size_t d = frames_.size(); d-- > 0;) {
      if (frames_[d].serial == serial) return d;
    }
    throw Error(Fault::misuse, "the record was left and can no longer be read", Pos());
  }

  std::string Path(std::size_t depth) const { return PathText(frames_.data(), depth); }
  std::string Path(const ReadFrame& frame) const {
    return Path(static_cast<std::size_t>(&frame - frames_.data()));
  }
  // A record whose header did not arrive whole: its type if it did, from the
  // header word, or from the type word after a word that marks one.
  static std::string StepText(const TSLVHeaderDataTag& hdr, std::uint32_t index) {
    const bool have_type =
        hdr.headerLength >= 2 &&
        (hdr.recordType != wire::header_word::kTwoWordMark || hdr.headerLength >= 4);
    return detail::StepText(have_type, hdr.recordType, index);
  }

  // ---- Position ----

  // The unread count the component holds if its loads took the bytes the
  // cursor counted.
  std::uint32_t ExpectedCount() const noexcept {
    return static_cast<std::uint32_t>(counted_from_ - Pos());
  }
  // Bytes the component's last load took beyond what the cursor counted.
  std::uint32_t Consumed() {
    ULONG unread = 0;
    const HRESULT hr = tslv_->UnreadBytesForCurRec(&unread);
    if (FAILED(hr)) throw Error(Fault::failure, hr, "the component gave no unread count", Pos());
    return ExpectedCount() - static_cast<std::uint32_t>(unread);
  }
  std::uint32_t ConsumedOrZero() noexcept {
    ULONG unread = 0;
    if (FAILED(tslv_->UnreadBytesForCurRec(&unread))) return 0;
    return ExpectedCount() - static_cast<std::uint32_t>(unread);
  }

  // Moves the component's stream to `target`, through its seek, which takes
  // 32-bit steps and sets its count to 0.
  void MoveTo(std::uint64_t target) {
    if (Pos() != target) SeekTo(target);
  }
  void SeekTo(std::uint64_t target) {
    std::uint64_t at = Pos();
    while (at != target) {
      const std::uint64_t distance = target > at ? target - at : at - target;
      const auto step = static_cast<LONG>(std::min<std::uint64_t>(distance, 0x7FFFFFFF));
      const HRESULT hr = tslv_->seek(target > at ? step : -step);
      if (FAILED(hr)) throw Error(Fault::failure, hr, "the stream did not move", at);
      at = target > at ? at + static_cast<std::uint64_t>(step)
                       : at - static_cast<std::uint64_t>(step);
      SetPos(at);
      counted_from_ = at;
    }
  }

  // ---- Values ----

  // A load of `width` bytes, starting at `start` (where a value of several
  // loads began).
  // A load of `kWidth` bytes; a value of several loads began at `start`.
  static constexpr std::uint64_t kHere = ~std::uint64_t{0};
  template <std::size_t kWidth, typename Call>
  void Load(std::uint64_t serial, std::uint64_t start, Call&& call) {
    if (serial != current_ || left_ < kWidth) [[unlikely]] {
      const ReadFrame& frame = Current(serial);
      if (left_ < kWidth) PastEnd(frame, kWidth, start == kHere ? Pos() : start);
    }
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = call(&end);
    if (FAILED(hr) || end) [[unlikely]]
      Failed(frames_.back(), hr, start == kHere ? Pos() : start);
    left_ -= kWidth;  // a record is open: `serial` names it
  }

  template <typename Call>
  void LoadVariable(std::uint64_t serial, std::size_t shortest, Call&& call) {
    ReadFrame& frame = Current(serial);
    const std::uint64_t start = Pos();
    if (frame.end - start < shortest) PastEnd(frame, shortest, start);
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = call(&end);
    if (FAILED(hr) || end) Failed(frame, hr, start);
    const std::uint32_t consumed = Consumed();
    Advance(consumed);
    if (Pos() > frame.end) {
      MoveTo(frame.end);
      throw Error(Fault::read_past_record, "the value runs past the end of the record", start,
                  Path(frame));
    }
  }

  TSLV_CPP_COLD [[noreturn]] void PastEnd(const ReadFrame& frame, std::uint64_t wanted,
                                          std::uint64_t start) {
    const std::uint64_t left = frame.end - Pos();
    throw Error(Fault::read_past_record,
                "a read of " + BytesText(wanted) + " runs past the end of the record (" +
                    BytesText(left) + " left)",
                start, Path(frame));
  }

  // A load that failed, or found the data ending.
  TSLV_CPP_COLD [[noreturn]] void Failed(const ReadFrame& frame, HRESULT hr, std::uint64_t start) {
    if (FAILED(hr))
      throw Error(Fault::failure, hr, "a value could not be read", start, Path(frame));
    const std::uint32_t consumed = Consumed();
    Advance(consumed);
    // A value of several loads may have run past its record before the data
    // ended: the position goes back to the record's end, which no read or
    // step then passes.
    if (Pos() > frame.end) {
      MoveTo(frame.end);
      throw Error(Fault::read_past_record, "the value runs past the end of the record", start,
                  Path(frame));
    }
    if (hr != S_OK)
      throw Error(Fault::failure, hr, "the stream did not deliver", start, Path(frame));
    throw Error(Fault::truncated_value, "the data ends inside a value", start, Path(frame));
  }

  // ---- Strings ----

  // The component reads strings in the form the last header it read gives;
  // after a nested record, that is the nested record's. Reading the
  // record's own header again gives the form back.
  void UseStringFormOf(const ReadFrame& frame) {
    if (string_form_of_ == frame.serial) return;
    const std::uint64_t back = Pos();
    MoveTo(frame.offset);
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = tslv_->readHeader(&hdr, &end);
    if (FAILED(hr) || end) {
      throw Error(Fault::failure, FAILED(hr) ? hr : kEndOfDataCode,
                  "the record header could not be read again", frame.offset, Path(frame));
    }
    Advance(hdr.headerLength);
    MoveTo(back);
    string_form_of_ = frame.serial;
  }

  // The string-length flag of the record's header word, read once.
  bool LengthPrefixed(ReadFrame& frame) {
    if (frame.length_prefixed < 0) {
      const std::uint64_t back = Pos();
      MoveTo(frame.offset);
      const USHORT word = ReadWordHere(frame);
      MoveTo(back);
      frame.length_prefixed = (word & wire::header_word::kStringLengthFlag) != 0;
    }
    return frame.length_prefixed != 0;
  }

  USHORT ReadWordHere(const ReadFrame& frame) {
    USHORT word = 0;
    VARIANT_BOOL end = VARIANT_FALSE;
    const HRESULT hr = tslv_->loadUShort(&word, &end);
    if (FAILED(hr) || end) {
      throw Error(Fault::failure, FAILED(hr) ? hr : kEndOfDataCode, "bytes could not be read again",
                  Pos(), Path(frame));
    }
    Advance(2);
    return word;
  }

  // A string that did not end as a terminated one whose every byte became
  // text: a length-prefixed one, or ill-formed.
  void CheckOtherString(ReadFrame& frame, std::uint64_t start, std::uint32_t consumed,
                        std::size_t bytes) {
    auto ill_formed = [&] {
      return Error(Fault::ill_formed_string, "the string is not well-formed UTF-8", start,
                   Path(frame));
    };
    if (!LengthPrefixed(frame)) throw ill_formed();
    // Four bytes of count, then as many of text as arrived; a count of 1
    // stands for the empty text, its byte stepped over.
    if (consumed < 4) throw ill_formed();
    const std::uint64_t delivered = consumed - 4;
    // A count of 0 or 1 delivers at most the one byte never looked at; a
    // longer count may have been cut by the end of the data.
    if (data_end_ == kUnknown || Pos() >= data_end_) {
      // The data may have ended before the count did.
      const std::uint64_t back = Pos();
      MoveTo(start);
      const std::uint32_t high = ReadWordHere(frame);
      const std::uint32_t count = (high << 16) | ReadWordHere(frame);
      MoveTo(back);
      if (count > delivered) {
        if (4 + std::uint64_t{count} > frame.end - start) {
          throw Error(Fault::read_past_record, "the string runs past the end of the record", start,
                      Path(frame));
        }
        throw Error(Fault::truncated_value, "the data ends inside a string", start, Path(frame));
      }
    }
    if (delivered <= 1 || bytes == delivered) return;
    if (bytes > delivered) throw ill_formed();
    // The text ended early: at a NUL, well-formed only if nothing but NUL
    // bytes follow it.
    const std::size_t tail = delivered - bytes;
    tail_.resize(tail);
    MoveTo(Pos() - tail);
    VARIANT_BOOL end = VARIANT_FALSE;
    const std::uint64_t at = Pos();
    const HRESULT hr = tslv_->loadBlock(tail_.data(), static_cast<ULONG>(tail), &end);
    if (hr != S_OK || end) Failed(frame, hr, at);
    Advance(tail);
    if (std::any_of(tail_.begin(), tail_.end(), [](std::uint8_t b) { return b != 0; })) {
      throw ill_formed();
    }
  }

  // In this order, so that the instance lets go of the stream before it goes.
  ComPtr<IStream> stream_;
  ComPtr<ISTSLV3> tslv_;
  std::uint64_t data_end_ = kUnknown;
  // Where the component's stream stands, from the data's start: while a
  // record is open, as the bytes left in it (what every read checks), else
  // as the position itself.
  std::uint64_t left_ = 0;
  std::uint64_t idle_pos_ = 0;
  // The component's unread count was 0 here, after init or its last seek;
  // every load since lowered it by what it took.
  std::uint64_t counted_from_ = 0;
  std::uint64_t next_top_ = 0;  // where the next top-level header begins
  std::uint32_t top_count_ = 0;
  FrameStack<ReadFrame> frames_;
  std::uint64_t current_ = 0;      // serial of the innermost open record, 0 for none
  std::uint64_t current_end_ = 0;  // and its end
  std::uint64_t serials_ = 0;
  std::uint64_t string_form_of_ = 0;  // serial of the record whose header the component read last
  std::optional<Error> failed_;
  TextSink sink_;
  std::u16string units_;
  std::vector<std::uint8_t> tail_;
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_COM_READ_HPP_
