// Strings: TSLV's loadBSTR and saveBSTR of a terminated UTF-8 string, and
// the C++ layer's read_string(std::u16string&) and read_utf8(std::string&),
// against plain conversion loops over the same text in memory, one that
// moves 16 bytes a step while they are ASCII and one that moves a character
// a step, and memcpy of the UTF-8 bytes, from where the layer reads them and
// from one hot buffer. Items are the string's UTF-8 bytes.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/format.h>
#include <tslv/com.hpp>
#include <tslv/tslv.hpp>

#include "allocation_count.h"
#include "peer_case.h"
#include "plain_loops.h"
#include "text_samples.h"
#include "wire_samples.h"

namespace peer {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Null is turned away before the length is asked for, and the lengths must agree before memcmp
// reads that many units.
bool SameText(BSTR text, const std::u16string& expected) {
  return text != nullptr && SysStringLen(text) == expected.size() &&
         std::memcmp(text, expected.data(), expected.size() * sizeof(char16_t)) == 0;
}

// A record of many copies of a string, each in the terminated form, about
// 1 MiB in all: the layer reads them one after the other.
struct StringRecord {
  Bytes wire;
  std::int64_t copies;
  std::size_t first;  // where the first copy begins, after the header
};

StringRecord StringRecordOf(const Bytes& utf8) {
  const auto bytes = static_cast<std::int64_t>(utf8.size());
  StringRecord record{{}, std::max<std::int64_t>(64, (1 << 20) / (bytes + 1)), 0};
  AppendTslvHeader(record.wire, 1, static_cast<std::uint32_t>(record.copies * (bytes + 1)));
  record.first = record.wire.size();
  for (std::int64_t i = 0; i < record.copies; ++i) {
    record.wire.insert(record.wire.end(), utf8.begin(), utf8.end());
    record.wire.push_back(0);  // the terminated form
  }
  return record;
}

// The layer reads each string into the same string of the host's, from a
// record of many copies of it; a new reader starts when they run out, so
// that making one weighs little on a string.
template <typename Text>
void AddLayerLoadCase(const std::string& work, const char* impl, std::int64_t bytes, bool mixed,
                      void (*read)(const tslv::Record&, Text&)) {
  AddCase(work, impl, bytes, [=](benchmark::State& state) {
    const std::u16string units = TextOf(static_cast<std::size_t>(bytes), mixed);
    const Bytes utf8 = Utf8Of(units);
    Text expected;
    if constexpr (std::is_same_v<Text, std::u16string>) {
      expected = units;
    } else {
      expected.assign(utf8.begin(), utf8.end());
    }
    const StringRecord strings = StringRecordOf(utf8);
    const std::span<const std::uint8_t> wire(strings.wire);
    const std::int64_t copies = strings.copies;
    Text text;
    try {
      tslv::Reader reader{wire};
      const std::optional<tslv::Record> record = reader.next();
      bool right = record.has_value();
      for (std::int64_t i = 0; right && i < copies; ++i) {
        read(*record, text);
        right = text == expected;
      }
      if (!right || !record->at_end()) {
        Fail(state, work + " by " + impl);
        return;
      }
    } catch (const tslv::Error& e) {
      Fail(state, work + " by " + impl + ": " + e.what());
      return;
    }
    std::optional<tslv::Reader> reader;
    std::optional<tslv::Record> record;
    std::int64_t left = 0;
    const std::int64_t before = AllocationsSoFar();
    for (auto _ : state) {
      if (left-- == 0) {
        record.reset();
        reader.emplace(wire);
        record = reader->next();
        left = copies - 1;
      }
      read(*record, text);
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
    ReportAllocations(state, AllocationsSoFar() - before, 1);
  });
}

void ReadText(const tslv::Record& record, std::u16string& text) { record.read_string(text); }
void ReadUtf8(const tslv::Record& record, std::string& text) { record.read_utf8(text); }

void AddLoadCases(std::int64_t bytes, bool mixed) {
  const std::string work = std::string("load_string_") + (mixed ? "mixed" : "ascii");
  AddCase(work, kTslv, bytes, [=](benchmark::State& state) {
    const std::u16string text = TextOf(static_cast<std::size_t>(bytes), mixed);
    Bytes wire = Utf8Of(text);
    wire.push_back(0);  // the terminated form
    tslv::Instance tslv = tslv::create_instance();
    VARIANT_BOOL end = VARIANT_FALSE;
    BSTR once = nullptr;
    const bool right = tslv->initRead(wire.data(), static_cast<ULONG>(wire.size())) == S_OK &&
                       tslv->loadBSTR(&once, &end) == S_OK && SameText(once, text);
    SysFreeString(once);
    if (!right) {
      Fail(state, work + " by TSLV");
      return;
    }
    for (auto _ : state) {
      tslv->reset();
      BSTR loaded = nullptr;
      tslv->loadBSTR(&loaded, &end);
      benchmark::DoNotOptimize(loaded);
      SysFreeString(loaded);
    }
  });
  auto plain_case = [&](const char* impl,
                        std::size_t (*convert)(const std::uint8_t*, std::size_t, char16_t*)) {
    AddCase(work, impl, bytes, [=](benchmark::State& state) {
      const std::u16string text = TextOf(static_cast<std::size_t>(bytes), mixed);
      const Bytes utf8 = Utf8Of(text);
      std::u16string out(utf8.size(), u'\0');
      out.resize(convert(utf8.data(), utf8.size(), out.data()));
      if (out != text) {
        Fail(state, work + " by " + impl);
        return;
      }
      for (auto _ : state) {
        benchmark::DoNotOptimize(utf8.data());
        benchmark::DoNotOptimize(convert(utf8.data(), utf8.size(), out.data()));
        benchmark::ClobberMemory();
      }
    });
  };
  AddLayerLoadCase<std::u16string>(work, kLayer, bytes, mixed, ReadText);
  AddLayerLoadCase<std::string>(work, kLayerUtf8, bytes, mixed, ReadUtf8);
  plain_case("plain16", plain::Utf8ToUtf16Wide);
  plain_case("plain", plain::Utf8ToUtf16);
}

void AddSaveCases(std::int64_t bytes, bool mixed) {
  const std::string work = std::string("save_string_") + (mixed ? "mixed" : "ascii");
  AddCase(work, kTslv, bytes, [=](benchmark::State& state) {
    const std::u16string units = TextOf(static_cast<std::size_t>(bytes), mixed);
    BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                                  static_cast<UINT>(units.size()));
    Bytes expected;
    const Bytes utf8 = Utf8Of(units);
    AppendTslvHeader(expected, 1, static_cast<std::uint32_t>(utf8.size() + 1));
    expected.insert(expected.end(), utf8.begin(), utf8.end());
    expected.push_back(0);
    tslv::Instance tslv = tslv::create_instance();
    BYTE* buffer = nullptr;
    ULONG size = 0;
    const bool wrote = tslv->initWrite() == S_OK &&
                       tslv->startRecord(1, tslv::wire::kDefaultSchema) == S_OK &&
                       tslv->saveBSTR(text) == S_OK && tslv->endRecord() == S_OK &&
                       tslv->getWriteBuf(&buffer, &size) == S_OK;
    const bool right =
        wrote && size == expected.size() && std::memcmp(buffer, expected.data(), size) == 0;
    CoTaskMemFree(buffer);
    if (!right) {
      SysFreeString(text);
      Fail(state, work + " by TSLV");
      return;
    }
    int saved = 0;
    for (auto _ : state) {
      if (saved-- == 0) {  // a fresh record now and then keeps the body small
        tslv->initWrite();
        tslv->startRecord(1, tslv::wire::kDefaultSchema);
        saved = 1023;
      }
      tslv->saveBSTR(text);
    }
    SysFreeString(text);
  });
  auto plain_case = [&](const char* impl,
                        std::size_t (*convert)(const char16_t*, std::size_t, std::uint8_t*)) {
    AddCase(work, impl, bytes, [=](benchmark::State& state) {
      const std::u16string units = TextOf(static_cast<std::size_t>(bytes), mixed);
      const Bytes expected = Utf8Of(units);
      Bytes out(3 * units.size() + 3);
      out.resize(convert(units.data(), units.size(), out.data()));
      if (out != expected) {
        Fail(state, work + " by " + impl);
        return;
      }
      for (auto _ : state) {
        benchmark::DoNotOptimize(units.data());
        benchmark::DoNotOptimize(convert(units.data(), units.size(), out.data()));
        benchmark::ClobberMemory();
      }
    });
  };
  plain_case("plain16", plain::Utf16ToUtf8Wide);
  plain_case("plain", plain::Utf16ToUtf8);
}

// memcpy of the UTF-8 bytes: "memcpy" copies each string of the layer's
// record from where it lies there, one after the other, as the layer reads
// them; "memcpy_hot" copies one string, held apart and aligned, again and
// again, from the nearest cache.
void AddCopyCases(const std::string& work, std::int64_t bytes, bool mixed) {
  AddCase(work, "memcpy", bytes, [=](benchmark::State& state) {
    const Bytes utf8 = Utf8Of(TextOf(static_cast<std::size_t>(bytes), mixed));
    const StringRecord record = StringRecordOf(utf8);
    const std::size_t stride = utf8.size() + 1;
    const std::uint8_t* const first = record.wire.data() + record.first;
    Bytes out(utf8.size());
    for (std::int64_t i = 0; i < record.copies; ++i) {
      std::memcpy(out.data(), first + static_cast<std::size_t>(i) * stride, utf8.size());
      if (out != utf8) {
        Fail(state, work + " by memcpy");
        return;
      }
    }
    std::int64_t left = 0;
    const std::uint8_t* from = first;
    for (auto _ : state) {
      if (left-- == 0) {
        from = first;
        left = record.copies - 1;
      }
      std::memcpy(out.data(), from, utf8.size());
      from += stride;
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  });
  AddCase(work, "memcpy_hot", bytes, [=](benchmark::State& state) {
    const Bytes utf8 = Utf8Of(TextOf(static_cast<std::size_t>(bytes), mixed));
    Bytes out(utf8.size());
    std::memcpy(out.data(), utf8.data(), utf8.size());
    if (out != utf8) {
      Fail(state, work + " by memcpy_hot");
      return;
    }
    for (auto _ : state) {
      std::memcpy(out.data(), utf8.data(), utf8.size());
      benchmark::ClobberMemory();
    }
  });
}

}  // namespace

void AddStringCases() {
  for (bool mixed : {false, true}) {
    for (std::int64_t bytes : {16, 1024}) {
      AddLoadCases(bytes, mixed);
      AddCopyCases(std::string("load_string_") + (mixed ? "mixed" : "ascii"), bytes, mixed);
    }
    for (std::int64_t bytes : {16, 1024}) AddSaveCases(bytes, mixed);
  }
}

}  // namespace peer
