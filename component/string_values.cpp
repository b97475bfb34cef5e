// Strings: UTF-8 on the wire, either ended by a 00 byte or after a 4-byte
// byte count, as the string-length flag of the last header read selects;
// UTF-16 on the host, handed to a text sink with one NUL unit after it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include <tslv/tslv.h>
#include <tslv/wire/coding.h>

#include "codecs/utf.h"
#include "codecs/utf8_extent.h"
#include "component/bstr_sink.h"
#include "component/csstslv.h"
#include "component/scratch_buffer.h"

namespace {

// Strings of up to this many bytes are read and converted on the stack; it is
// also the first step of a terminated string's search for its 00 byte.
constexpr std::size_t kInlineBytes = 256;
// A length-prefixed string of up to this many bytes is read in one call.
constexpr std::size_t kWholeReadBytes = std::size_t{64} * 1024;
// No single Read asks for more than this.
constexpr std::size_t kMaxReadBytes = std::size_t{1} << 30;

using Utf8Buffer = tslv::ScratchBuffer<BYTE, kInlineBytes>;
using Utf16Buffer = tslv::ScratchBuffer<OLECHAR, kInlineBytes>;

// BSTR text is OLECHAR, which is char16_t on some systems and wchar_t on
// others; both hold UTF-16 code units, which is all the converter needs.
static_assert(sizeof(OLECHAR) == sizeof(char16_t));
char16_t* Utf16Units(OLECHAR* text) { return reinterpret_cast<char16_t*>(text); }

// What one Read asks for.
ULONG Ask(std::size_t n) { return static_cast<ULONG>(std::min(n, kMaxReadBytes)); }

// Reads the count bytes of a length-prefixed string, or what arrives of
// them: bytes that never arrive read as 00, so only those that did are kept.
// A count the data may not hold is never trusted for memory: a long string
// is read in pieces that grow with what has arrived, and the first short
// delivery ends it, so the buffer stays within twice what arrived plus the
// first piece. What the stream's Stat says plays no part.
HRESULT ReadPrefixedBytes(tslv::MainStream& cursor, ULONG count, Utf8Buffer* utf8,
                          std::size_t* length) {
  std::size_t step = std::min<std::size_t>(count, kWholeReadBytes);
  std::size_t filled = 0;
  for (;;) {
    if (!utf8->Reserve(filled + step)) return E_OUTOFMEMORY;
    ULONG got = 0;
    VARIANT_BOOL short_read = VARIANT_FALSE;
    HRESULT hr = cursor.Read(utf8->data() + filled, Ask(step), &short_read, &got);
    if (FAILED(hr)) return hr;
    filled += got;
    if (got < step || filled == count) break;
    step = std::min<std::size_t>({count - filled, filled, kMaxReadBytes});
  }
  *length = filled;
  return S_OK;
}

// Finds the 00 byte that ends a terminated string whose first byte, not 00,
// has been read and counted. Reads ahead in growing steps and then moves the
// stream back to just past the 00 byte, so that the string costs a few calls
// however long it is; the bytes after the first are counted once the end is
// found. Data that ends first leaves the stream and the count where the
// string began.
HRESULT ReadTerminatedBytes(tslv::MainStream& cursor, BYTE first, Utf8Buffer* utf8,
                            std::size_t* length) {
  utf8->data()[0] = first;
  std::size_t filled = 1;
  for (;;) {
    if (filled == utf8->capacity() && !utf8->Reserve(2 * filled)) {
      // As when the buffer for the whole string cannot be had: the stream is
      // back at the string's first byte, which stays counted.
      HRESULT hr = cursor.MoveBy(-static_cast<std::int64_t>(filled));
      return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    BYTE* const chunk = utf8->data() + filled;
    ULONG got = 0;
    HRESULT hr = cursor.ReadAhead(chunk, Ask(utf8->capacity() - filled), &got);
    if (FAILED(hr)) return hr;
    filled += got;
    if (const void* zero = std::memchr(chunk, tslv::wire::string_form::kTerminator, got)) {
      const auto end = static_cast<std::size_t>(static_cast<const BYTE*>(zero) - utf8->data());
      hr = cursor.MoveBy(-static_cast<std::int64_t>(filled - end - 1));
      if (FAILED(hr)) return hr;
      // The bytes after the first, and the 00.
      cursor.CountReadAhead(static_cast<std::int64_t>(end));
      *length = end;
      return S_OK;
    }
    if (got == 0) {
      hr = cursor.MoveBy(-static_cast<std::int64_t>(filled));
      if (FAILED(hr)) return hr;
      cursor.CountReadAhead(-1);  // the first byte goes back to the record
      return E_FAIL;
    }
  }
}

// The same on a stream whose position others see, a host's: one byte at a
// time up to the 00 byte, then back to the string's first byte and the
// whole string in one call, so that a failure leaves the stream no further
// than the 00 byte.
HRESULT ScanTerminatedBytes(tslv::MainStream& cursor, BYTE first, Utf8Buffer* utf8,
                            std::size_t* length) {
  std::size_t scanned = 0;  // the bytes after the first, the 00 byte included
  for (BYTE byte = first; byte != tslv::wire::string_form::kTerminator; ++scanned) {
    ULONG got = 0;
    HRESULT hr = cursor.ReadAhead(&byte, 1, &got);
    if (FAILED(hr)) return hr;
    if (got == 0) {
      hr = cursor.MoveBy(-static_cast<std::int64_t>(scanned + 1));
      if (FAILED(hr)) return hr;
      cursor.CountReadAhead(-1);  // the first byte goes back to the record
      return E_FAIL;
    }
  }
  const std::size_t whole = scanned + 1;
  HRESULT hr = cursor.MoveBy(-static_cast<std::int64_t>(whole));
  if (FAILED(hr)) return hr;
  if (!utf8->Reserve(whole)) return E_OUTOFMEMORY;
  ULONG got = 0;
  hr = cursor.ReadAhead(utf8->data(), Ask(whole), &got);
  if (FAILED(hr)) return hr;
  if (got < whole) {
    // The data ended before the 00 byte the scan found, as if the scan had
    // not found it: back to where the string began.
    hr = cursor.MoveBy(-static_cast<std::int64_t>(got));
    if (FAILED(hr)) return hr;
    cursor.CountReadAhead(-1);
    return E_FAIL;
  }
  // The first byte is counted already.
  cursor.CountReadAhead(static_cast<std::int64_t>(got) - 1);
  *length = got;
  return S_OK;
}

// Converts the text up to its end or its first ill-formed sequence, into at
// most capacity units; returns the units written. Text known to be well
// formed goes without a test per character.
std::size_t DecodeText(const BYTE* utf8, const tslv::Utf8Extent& extent, char16_t* target,
                       std::size_t capacity) {
  if (extent.well_formed) return tslv::DecodeWellFormedUtf8(utf8, extent.length, target, capacity);
  const std::uint8_t* source = utf8;
  char16_t* end = target;
  tslv::ConvertUtf8ToUtf16(&source, utf8 + extent.length, &end, target + capacity);
  return static_cast<std::size_t>(end - target);
}

// One Write of the text to the sink. A sink that takes fewer bytes than the
// text lost some of it: reported as every short write is, E_OUTOFMEMORY;
// one that says it took more is broken.
HRESULT WriteToSink(ISequentialStream* sink, const void* units, ULONG bytes) {
  ULONG written = 0;
  HRESULT hr = sink->Write(units, bytes, &written);
  if (FAILED(hr)) return hr;
  if (written > bytes) return E_FAIL;
  return written < bytes ? E_OUTOFMEMORY : hr;
}

// Converts the text, which ends at the first 00 byte or an ill-formed
// sequence, and writes it with its NUL unit to the sink in one call.
HRESULT WriteText(ISequentialStream* sink, const BYTE* utf8, std::size_t length) {
  const tslv::Utf8Extent extent = tslv::MeasureUtf8(utf8, utf8 + length);
  Utf16Buffer utf16;
  if (!utf16.Reserve(extent.utf16_units + 1)) return E_OUTOFMEMORY;
  // Where conversion stops, the text ends; the units before that stay.
  char16_t* target = Utf16Units(utf16.data());
  target += DecodeText(utf8, extent, target, extent.utf16_units);
  *target++ = 0;
  const std::size_t bytes =
      static_cast<std::size_t>(target - Utf16Units(utf16.data())) * sizeof(OLECHAR);
  if (bytes > std::numeric_limits<ULONG>::max()) return E_OUTOFMEMORY;
  return WriteToSink(sink, utf16.data(), static_cast<ULONG>(bytes));
}

HRESULT WriteEmptyText(ISequentialStream* sink) {
  const OLECHAR nul = 0;
  return WriteToSink(sink, &nul, sizeof nul);
}

// A string as read: no text, the empty text, or text bytes, which end at the
// first 00 byte among them if there is one. The bytes lie in the component's
// own memory, read in place, or in the scratch buffer.
struct StringRead {
  enum class Kind { kNoText, kEmpty, kText };
  Kind kind = Kind::kNoText;
  const BYTE* bytes = nullptr;
  std::size_t length = 0;
  // For a terminated string read in place: its measure, taken as its end was found.
  bool measured = false;
  tslv::Utf8Extent extent;
};

// Reads the next string, in the form the string-length flag says, and
// consumes and counts it. In the component's own memory the string is found
// and read in place with one pass over it, wherever the data holds all of
// it; everything else, the data ending inside the string among it, takes the
// stream's way.
HRESULT ReadString(tslv::MainStream& cursor, bool prefixed, Utf8Buffer* scratch, StringRead* read) {
  namespace string_form = tslv::wire::string_form;
  VARIANT_BOOL short_read = VARIANT_FALSE;
  using Kind = StringRead::Kind;
  if (prefixed) {
    BYTE prefix[string_form::kCountSize];
    HRESULT hr = cursor.Read(prefix, sizeof prefix, &short_read);
    if (FAILED(hr)) return hr;
    if (short_read) return E_FAIL;
    const ULONG count = tslv::wire::DecodeFixed32(prefix);
    if (count == string_form::kNoTextCount) return S_OK;
    if (count == string_form::kEmptyTextCount) {
      // One byte, never looked at, stands for the empty text.
      hr = cursor.Skip(1);
      if (FAILED(hr)) return hr;
      read->kind = Kind::kEmpty;
      return S_OK;
    }
    read->kind = Kind::kText;
    if (const std::span<const BYTE> own = cursor.OwnBytes(); count <= own.size()) {
      read->bytes = own.data();
      read->length = count;
      cursor.Consume(count);
      return S_OK;
    }
    hr = ReadPrefixedBytes(cursor, count, scratch, &read->length);
    read->bytes = scratch->data();
    return hr;
  }
  if (const std::span<const BYTE> own = cursor.OwnBytes(); !own.empty()) {
    if (own[0] == string_form::kTerminator) {  // a lone 00 byte holds no text
      cursor.Consume(1);
      return S_OK;
    }
    const tslv::Utf8Extent extent = tslv::MeasureUtf8(own.data(), own.data() + own.size());
    if (extent.terminated) {
      read->kind = Kind::kText;
      read->bytes = own.data();
      read->length = extent.length;
      read->measured = true;
      read->extent = extent;
      cursor.Consume(extent.length + 1);
      return S_OK;
    }
  }
  BYTE first = 0;
  HRESULT hr = cursor.Read(&first, 1, &short_read);
  if (FAILED(hr)) return hr;
  if (short_read) return E_FAIL;
  if (first == string_form::kTerminator) return S_OK;  // a lone 00 byte holds no text
  hr = cursor.on_hosts_stream() ? ScanTerminatedBytes(cursor, first, scratch, &read->length)
                                : ReadTerminatedBytes(cursor, first, scratch, &read->length);
  if (FAILED(hr)) return hr;
  read->kind = Kind::kText;
  read->bytes = scratch->data();
  return S_OK;
}

// The text as a BSTR, allocated once at the length it comes to.
HRESULT MakeBstr(const StringRead& read, BSTR* text) {
  if (read.kind == StringRead::Kind::kNoText) return S_OK;
  const tslv::Utf8Extent extent =
      read.measured ? read.extent : tslv::MeasureUtf8(read.bytes, read.bytes + read.length);
  const auto units = static_cast<UINT>(extent.utf16_units);
  if (extent.utf16_units > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) {
    return E_OUTOFMEMORY;
  }
  BSTR made = SysAllocStringLen(nullptr, units);
  if (made == nullptr) return E_OUTOFMEMORY;
  // Where conversion stops, the text ends; the units before that stay.
  const auto produced = static_cast<UINT>(DecodeText(read.bytes, extent, Utf16Units(made), units));
  if (produced < units) {  // ill-formed text: fewer units than its measure
    BSTR shorter = SysAllocStringLen(made, produced);
    SysFreeString(made);
    if (shorter == nullptr) return E_OUTOFMEMORY;
    made = shorter;
  }
  *text = made;
  return S_OK;
}

}  // namespace

HRESULT CSSTSLV::loadString(ISequentialStream* pStream, VARIANT_BOOL* vbIsEnd) {
  if (pStream == nullptr || vbIsEnd == nullptr || !main_) return E_UNEXPECTED;
  *vbIsEnd = VARIANT_FALSE;  // the end of the data shows in the result instead
  Utf8Buffer scratch;
  StringRead read;
  HRESULT hr = ReadString(main_, string_length_flag_, &scratch, &read);
  if (FAILED(hr)) return hr;
  switch (read.kind) {
    case StringRead::Kind::kNoText:
      return S_OK;
    case StringRead::Kind::kEmpty:
      return WriteEmptyText(pStream);
    default:
      return WriteText(pStream, read.bytes, read.length);
  }
}

HRESULT CSSTSLV::loadBSTR(BSTR* aVal, VARIANT_BOOL* vbIsEnd) {
  if (aVal == nullptr) return E_UNEXPECTED;
  *aVal = nullptr;
  if (main_.on_hosts_stream() || vbIsEnd == nullptr || !main_) {
    InternalBSTRSequentialStream sink;
    HRESULT hr = CSSTSLV::loadString(&sink, vbIsEnd);
    *aVal = sink.Detach();
    return hr;
  }
  // From the component's own memory the text goes straight into the BSTR;
  // the sink, which would copy it once more, is left out.
  *vbIsEnd = VARIANT_FALSE;
  Utf8Buffer scratch;
  StringRead read;
  HRESULT hr = ReadString(main_, string_length_flag_, &scratch, &read);
  if (FAILED(hr)) return hr;
  return MakeBstr(read, aVal);
}

HRESULT CSSTSLV::saveBSTR(BSTR aVal) {
  const std::size_t units = SysStringLen(aVal);
  if (units == 0) return S_OK;  // nothing at all, not even the 00 byte
  // Every unit, embedded NULs included, and the NUL unit after the text take
  // at most 3 bytes each (a pair takes 4 for its two units); the text is
  // converted straight into the body.
  const std::size_t capacity = 3 * units + 3;
  BYTE* const start = writer_.Extend(capacity);
  if (start == nullptr) return E_OUTOFMEMORY;
  const char16_t* source = Utf16Units(aVal);
  std::uint8_t* target = start;
  tslv::ConvertUtf16ToUtf8(&source, Utf16Units(aVal) + units + 1, &target, target + capacity);
  const auto bytes = static_cast<std::size_t>(target - start);
  if (bytes > std::numeric_limits<ULONG>::max()) return E_OUTOFMEMORY;
  writer_.Commit(bytes);
  return S_OK;
}
