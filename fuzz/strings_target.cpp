// Strings both ways. The input's bytes, read as UTF-8 in both string forms,
// must give the text the table of well-formed sequences says, and consume
// exactly the string; the same bytes taken as UTF-16 units must be written
// as the model's UTF-8 and read back unit for unit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

#include "fuzz/fuzz_check.h"
#include "fuzz/instance.h"
#include "fuzz/utf_model.h"
#include "fuzz/wire_model.h"

namespace tslv::fuzz {
namespace {

// A record of type 1 with the string-length flag set and no length field:
// the strings after it are length-prefixed.
const Bytes kPrefixedStrings = {0x10, 0x01};

struct Loaded {
  HRESULT hr;
  VARIANT_BOOL end;
  bool none;  // no text at all, as opposed to the empty text
  std::u16string text;
};

// One string load, into a BSTR or into a text sink of the host's.
Loaded LoadString(ISTSLV3* tslv, bool into_sink) {
  Loaded loaded{E_UNEXPECTED, VARIANT_TRUE, true, {}};
  if (!into_sink) {
    BSTR text = reinterpret_cast<BSTR>(&loaded);  // must be replaced on every path
    loaded.hr = tslv->loadBSTR(&text, &loaded.end);
    loaded.none = text == nullptr;
    if (text != nullptr) loaded.text.assign(text, text + SysStringLen(text));
    SysFreeString(text);
    return loaded;
  }
  ComPtr<IStream> sink;
  FUZZ_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, sink.put()) == S_OK, "no sink");
  loaded.hr = tslv->loadString(sink.get(), &loaded.end);
  STATSTG stat{};
  sink->Stat(&stat, STATFLAG_NONAME);
  const auto bytes = static_cast<std::size_t>(stat.cbSize.QuadPart);
  FUZZ_CHECK(bytes % 2 == 0, "the sink got " << bytes << " bytes");
  loaded.none = bytes == 0;
  loaded.text.resize(bytes / 2);
  LARGE_INTEGER start{};
  sink->Seek(start, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  sink->Read(loaded.text.data(), static_cast<ULONG>(bytes), &read);
  if (!loaded.none) {
    FUZZ_CHECK(loaded.text.back() == u'\0', "the sink's text has no NUL unit");
    loaded.text.pop_back();
  }
  return loaded;
}

void Open(ISTSLV3* tslv, Bytes data) {
  const HRESULT hr = tslv->initRead(data.empty() ? reinterpret_cast<BYTE*>(&data) : data.data(),
                                    static_cast<ULONG>(data.size()));
  FUZZ_CHECK(hr == S_OK, "initRead gave " << Hex(hr));
}

// The unread count after `consumed` bytes of a record whose length is 0.
void CheckConsumed(ISTSLV3* tslv, std::size_t consumed, const char* form) {
  ULONG unread = 0;
  tslv->UnreadBytesForCurRec(&unread);
  FUZZ_CHECK(unread == static_cast<ULONG>(0 - consumed),
             form << ": the count fell by " << 0u - unread << ", not " << consumed);
}

// The byte after the string is the next to be read.
void CheckNext(ISTSLV3* tslv, const Bytes& data, std::size_t at, const char* form) {
  BYTE next = 0;
  VARIANT_BOOL end = VARIANT_FALSE;
  tslv->loadByte(&next, &end);
  const bool expected_end = at >= data.size();
  FUZZ_CHECK(
      end == (expected_end ? VARIANT_TRUE : VARIANT_FALSE) && (expected_end || next == data[at]),
      form << ": the next load does not begin at byte " << at);
}

void CheckText(const Loaded& loaded, HRESULT hr, bool none, const std::u16string& text,
               const char* form) {
  FUZZ_CHECK(loaded.hr == hr && loaded.end == VARIANT_FALSE,
             form << " gave " << Hex(loaded.hr) << " end " << loaded.end << ", not " << Hex(hr));
  FUZZ_CHECK(loaded.none == none && loaded.text == text,
             form << " gave " << (loaded.none ? "no text, " : "") << loaded.text.size()
                  << " units where the table gives " << (none ? "no text, " : "") << text.size());
}

void LoadTerminated(const Bytes& bytes, bool into_sink) {
  Instance tslv;
  Open(tslv.get(), bytes);
  const Loaded loaded = LoadString(tslv.get(), into_sink);
  const char* form = "a terminated string";
  const auto zero = std::find(bytes.begin(), bytes.end(), 0);
  if (bytes.empty() || zero == bytes.end()) {
    // Cut off before its 00 byte: a failure, and nothing consumed.
    FUZZ_CHECK(loaded.hr == E_FAIL && loaded.none,
               form << " without its 00 byte gave " << Hex(loaded.hr));
    CheckConsumed(tslv.get(), 0, form);
    CheckNext(tslv.get(), bytes, 0, form);
    return;
  }
  const auto length = static_cast<std::size_t>(zero - bytes.begin());
  CheckText(loaded, S_OK, length == 0,
            ModelText(std::span<const std::uint8_t>(bytes.data(), length)), form);
  CheckConsumed(tslv.get(), length + 1, form);
  CheckNext(tslv.get(), bytes, length + 1, form);
}

void LoadPrefixed(const Bytes& bytes, std::uint32_t count, bool into_sink) {
  Instance tslv;
  Bytes data = kPrefixedStrings;
  PutNumber(data, count, 4);
  data.insert(data.end(), bytes.begin(), bytes.end());
  Open(tslv.get(), data);
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  FUZZ_CHECK(tslv->loadHeader(&hdr, &end) == S_OK && !end, "no header");
  const Loaded loaded = LoadString(tslv.get(), into_sink);
  const char* form = "a length-prefixed string";
  const std::size_t start = kPrefixedStrings.size();
  if (count == 0) {
    CheckText(loaded, S_OK, true, {}, form);
    CheckConsumed(tslv.get(), 4, form);
    CheckNext(tslv.get(), data, start + 4, form);
  } else if (count == 1) {
    // One byte stands for the empty text and is stepped over unread.
    CheckText(loaded, S_OK, false, {}, form);
    CheckConsumed(tslv.get(), 5, form);
    CheckNext(tslv.get(), data, start + 5, form);
  } else {
    // What arrives of the count's bytes is the string; missing bytes read as 00.
    const std::size_t arrived = std::min<std::size_t>(count, bytes.size());
    const std::u16string text = ModelText(std::span<const std::uint8_t>(bytes.data(), arrived));
    CheckText(loaded, S_OK, false, text, form);
    CheckConsumed(tslv.get(), 4 + arrived, form);
    CheckNext(tslv.get(), data, start + 4 + arrived, form);
  }
}

void SaveAndLoad(const std::u16string& units, bool into_sink) {
  Instance tslv;
  FUZZ_CHECK(tslv->initWrite() == S_OK && tslv->startRecord(1, kModelDefaultSchema) == S_OK,
             "no record");
  BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                                static_cast<UINT>(units.size()));
  const HRESULT hr = tslv->saveBSTR(text);
  SysFreeString(text);
  FUZZ_CHECK(hr == S_OK && tslv->endRecord() == S_OK, "saveBSTR gave " << Hex(hr));
  BYTE* buffer = nullptr;
  ULONG size = 0;
  FUZZ_CHECK(tslv->getWriteBuf(&buffer, &size) == S_OK, "no buffer");
  Bytes written(buffer, buffer + size);
  CoTaskMemFree(buffer);

  Bytes body = ModelUtf8(units);
  if (!units.empty()) body.push_back(0);  // an empty text writes nothing at all
  Bytes expected = ModelHeader(1, kModelDefaultSchema, static_cast<std::uint32_t>(body.size()));
  expected.insert(expected.end(), body.begin(), body.end());
  if (written != expected) {
    PrintHex("model", expected);
    PrintHex("saveBSTR wrote", written);
  }
  FUZZ_CHECK(written == expected,
             "saveBSTR of " << units.size() << " units differs from the model");

  // Each NUL unit ends a terminated string: the text reads back in pieces.
  Open(tslv.get(), written);
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  FUZZ_CHECK(tslv->loadHeader(&hdr, &end) == S_OK && !end, "no header");
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= units.size() && !units.empty(); ++i) {
    if (i < units.size() && units[i] != 0) continue;
    const std::u16string piece = units.substr(begin, i - begin);
    CheckText(LoadString(tslv.get(), into_sink), S_OK, piece.empty(), piece, "a saved string");
    begin = i + 1;
  }
  ULONG unread = 1;
  tslv->UnreadBytesForCurRec(&unread);
  FUZZ_CHECK(unread == 0, unread << " bytes of the saved string left unread");
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  // Bit 0: a count of the input's own instead of the bytes' number; bit 1:
  // into a text sink instead of a BSTR.
  const std::uint32_t count = mode & 1 ? static_cast<std::uint32_t>(in.Number(4)) : 0;
  const std::span<const std::uint8_t> rest = in.Rest();
  const Bytes bytes(rest.begin(), rest.end());
  const bool into_sink = (mode & 2) != 0;
  LoadTerminated(bytes, into_sink);
  LoadPrefixed(bytes, mode & 1 ? count : static_cast<std::uint32_t>(bytes.size()), into_sink);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]));
  }
  SaveAndLoad(units, into_sink);
  return 0;
}
