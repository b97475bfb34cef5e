// Decoding and encoding runs of 32-bit integers: TSLV's loadLong and saveLong,
// and the C++ layer's read<std::int32_t>() and write<std::int32_t>(), against protobuf's fixed32
// (CodedInputStream / CodedOutputStream used directly), msgpack-c's packer and visitor with its
// fixed uint32 form, libcbor's streaming decoder and encoder with its 4-byte uint form, a plain
// big-endian loop and memcpy. Every peer carries the same values.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cbor.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <msgpack.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/coding.h>
#include <tslv/com.hpp>
#include <tslv/tslv.hpp>

#include "allocation_count.h"
#include "peak_memory.h"
#include "peer_case.h"
#include "wire_samples.h"

namespace peer {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::uint32_t>;
namespace pbio = google::protobuf::io;

// ---- The wire forms of each peer, written out plainly. ----

Bytes LittleEndianOf(const Values& values) {
  Bytes out(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Byte k is the value shifted right by 8 * k, so 0x01020304 becomes 04 03 02 01 whatever the
    // byte order of the host.
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(values[i] >> (8 * k));
  }
  return out;
}

// The count of an array in its narrowest form: a one-byte mark holding
// small counts, else a mark and a 16- or 32-bit count.
void AppendArrayCount(Bytes& out, std::uint32_t count, std::uint32_t inline_below,
                      std::uint8_t inline_mark, std::uint8_t mark16, std::uint8_t mark32) {
  // A small count shares the byte of its mark: with the msgpack marks, 3 gives 0x90 | 3 = 0x93.
  // The narrowest form matters because the output of the peers' encoders is compared with these
  // bytes one for one.
  if (count < inline_below) {
    out.push_back(static_cast<std::uint8_t>(inline_mark | count));
  } else if (count <= 0xFFFF) {
    out.insert(out.end(),
               {mark16, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
  } else {
    out.push_back(mark32);
    AppendBigEndian32(out, count);
  }
}

// An array of fixed uint32 values (ce).
Bytes MsgpackOf(const Values& values) {
  Bytes out;
  // Five bytes a value, its mark and four bytes, plus at most five for the array head.
  out.reserve(5 * values.size() + 5);
  // 10,000 values start with dc 27 10, and 100,000 with dd 00 01 86 a0.
  AppendArrayCount(out, static_cast<std::uint32_t>(values.size()), 16, 0x90, 0xdc, 0xdd);
  for (std::uint32_t v : values) {
    out.push_back(0xce);
    AppendBigEndian32(out, v);
  }
  return out;
}

// An array of 4-byte unsigned integers (1a). Counts below 256 would take
// a one-byte count (98); the cases here are larger.
Bytes CborOf(const Values& values) {
  Bytes out;
  out.reserve(5 * values.size() + 5);
  // Here counts below 24 share the mark's byte; 10,000 values start with 99 27 10.
  AppendArrayCount(out, static_cast<std::uint32_t>(values.size()), 24, 0x80, 0x99, 0x9a);
  for (std::uint32_t v : values) {
    out.push_back(0x1a);
    AppendBigEndian32(out, v);
  }
  return out;
}

// The bare values, without a count or marks. The plain loops convert from and to this form, and
// the memcpy cases copy it as it stands.
Bytes BigEndianOf(const Values& values) {
  Bytes out;
  out.reserve(values.size() * 4);
  for (std::uint32_t v : values) AppendBigEndian32(out, v);
  return out;
}

// ---- Decoders: each fills `out` with the values it finds. ----

bool DecodeTslv(ISTSLV3* tslv, std::uint32_t* out, std::size_t n) {
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  // reset() goes back to the start of the input given to initRead, so one initRead serves all the
  // timed passes. The header has to be loaded before the values of its record, and an input
  // without a record sets `end` and fails.
  if (tslv->reset() != S_OK || tslv->loadHeader(&hdr, &end) != S_OK || end) return false;
  bool right = true;
  // Straight into the destination, as the peers' loops do; a LONG and its
  // unsigned twin may alias.
  auto* to = reinterpret_cast<LONG*>(out);
  // Results are folded with &= in place of an early exit: one failed read leaves `right` false for
  // good while the remaining calls still run.
  for (std::size_t i = 0; i < n; ++i) right &= tslv->loadLong(&to[i], &end) == S_OK;
  return right && !end;
}

// The one record of `in`, every value read on its own.
bool DecodeLayer(const Bytes& in, std::uint32_t* out, std::size_t n) {
  tslv::Reader reader{std::span<const std::uint8_t>(in)};
  const std::optional<tslv::Record> record = reader.next();
  // Exactly four bytes a value, checked before the loop, so that n reads use up the record and
  // at_end() can confirm it.
  if (!record || record->length() != 4 * n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // The cast back to unsigned keeps the bits: -1 is stored as 0xFFFFFFFF.
    out[i] = static_cast<std::uint32_t>(record->read<std::int32_t>());
  }
  return record->at_end();
}

bool DecodeProtobuf(const Bytes& in, std::uint32_t* out, std::size_t n) {
  // The stream takes its size as an int; the largest decode case, 10,000,000 values, has
  // 40,000,000 bytes and fits.
  pbio::CodedInputStream stream(in.data(), static_cast<int>(in.size()));
  bool right = true;
  // This form carries neither tags nor a count, so n alone decides how many values are read.
  // ReadLittleEndian32 returns false once the input runs out.
  for (std::size_t i = 0; i < n; ++i) right &= stream.ReadLittleEndian32(&out[i]);
  return right;
}

// Receives the parser's events and stores each unsigned integer at the next free place. The base
// class accepts and ignores the other events, the array's start among them. `next` is not checked
// against a size, so `out` needs room for as many integers as the input holds.
struct MsgpackCollector : msgpack::null_visitor {
  std::uint32_t* out;
  std::size_t next = 0;
  explicit MsgpackCollector(std::uint32_t* to) : out(to) {}
  bool visit_positive_integer(std::uint64_t v) {
    out[next++] = static_cast<std::uint32_t>(v);
    return true;
  }
};

// One parse call takes in the whole array, since the array is a single msgpack object. The
// collector's count then shows whether as many integers arrived as the caller expected.
bool DecodeMsgpack(const Bytes& in, std::uint32_t* out, std::size_t n) {
  MsgpackCollector collector(out);
  std::size_t offset = 0;
  const bool parsed =
      msgpack::parse(reinterpret_cast<const char*>(in.data()), in.size(), offset, collector);
  return parsed && collector.next == n;
}

// What the libcbor callbacks get as their context: the destination and the index of the next value
// to fill. As in the msgpack collector, the index has no bound of its own.
struct CborCollector {
  std::uint32_t* out;
  std::size_t next;
};

// Starting from the empty callbacks gives each event a handler that does nothing, so the array
// head passes unnoticed. Only the 4-byte form reaches this handler; an integer in a narrower form
// would go to another callback, and the final count would fall short of n.
const cbor_callbacks kCborCollect = [] {
  cbor_callbacks callbacks = cbor_empty_callbacks;
  // A lambda without captures converts to the plain function pointer that libcbor expects, so its
  // state has to come through `context`.
  callbacks.uint32 = [](void* context, std::uint32_t v) {
    auto* c = static_cast<CborCollector*>(context);
    c->out[c->next++] = v;
  };
  return callbacks;
}();

bool DecodeCbor(const Bytes& in, std::uint32_t* out, std::size_t n) {
  CborCollector collector{out, 0};
  std::size_t at = 0;
  // Each call decodes one item head. For 10,000 values the first call reads the 3-byte array head,
  // and 10,000 more read 5 bytes each.
  while (at < in.size()) {
    cbor_decoder_result result =
        cbor_stream_decode(in.data() + at, in.size() - at, &kCborCollect, &collector);
    // Truncated or malformed input ends here; going on would retry the same position without
    // advancing.
    if (result.status != CBOR_DECODER_FINISHED) return false;
    at += result.read;
  }
  return collector.next == n;
}

// `in` must hold at least 4 * n bytes, as nothing here looks at its size. The result is true in
// every case, so it is the caller's comparison with the values that proves the decoding.
bool DecodePlain(const Bytes& in, std::uint32_t* out, std::size_t n) {
  const std::uint8_t* p = in.data();
  for (std::size_t i = 0; i < n; ++i, p += 4) out[i] = tslv::wire::DecodeFixed32(p);
  return true;
}

// ---- Encoders: each leaves its bytes where a caller can take them. ----

HRESULT EncodeTslv(ISTSLV3* tslv, const Values& values) {
  // initWrite begins a new output, which lets the timed loop use one instance again and again.
  HRESULT hr = tslv->initWrite();
  // Type and schema must be those of TslvLongsRecord, because the case compares the finished bytes
  // with it.
  if (hr == S_OK) hr = tslv->startRecord(5, tslv::wire::kDefaultSchema);
  // S_OK is 0, so after the |= only a run of S_OK results leaves hr at S_OK. Codes of several
  // failures would mix, so the result is good for a comparison with S_OK and not for telling which
  // error occurred.
  for (std::uint32_t v : values) hr |= tslv->saveLong(static_cast<LONG>(v));
  if (hr == S_OK) hr = tslv->endRecord();
  return hr;
}

// Copies the finished output into a vector and frees the task memory that getWriteBuf handed over.
// A failure gives an empty vector, which cannot equal the expected record.
Bytes WrittenBy(ISTSLV3* tslv) {
  BYTE* buffer = nullptr;
  ULONG size = 0;
  if (FAILED(tslv->getWriteBuf(&buffer, &size))) return {};
  Bytes bytes(buffer, buffer + size);
  CoTaskMemFree(buffer);
  return bytes;
}

// Into the writer's own memory, where the bytes stay until it goes.
void EncodeLayer(tslv::Writer& writer, const Values& values) {
  // The record is ended when the scope is destroyed, so the writer's bytes are complete only after
  // this function has returned.
  tslv::RecordScope record = writer.record(5);
  for (std::uint32_t v : values) record.write<std::int32_t>(static_cast<std::int32_t>(v));
}

// The inner block destroys the coded stream, then the string stream, before `out` is returned. The
// coded stream writes through a buffer inside the string and settles the string's final length
// only when it is destroyed.
std::string EncodeProtobuf(const Values& values) {
  std::string out;
  {
    pbio::StringOutputStream zero_copy(&out);
    pbio::CodedOutputStream stream(&zero_copy);
    for (std::uint32_t v : values) stream.WriteLittleEndian32(v);
  }
  return out;
}

// pack_fix_uint32 writes five bytes whatever the value, so 7 becomes ce 00 00 00 07. The ordinary
// pack would choose the shortest form, and the output would no longer match MsgpackOf.
msgpack::sbuffer EncodeMsgpack(const Values& values) {
  msgpack::sbuffer out;
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t v : values) packer.pack_fix_uint32(v);
  return out;
}

// libcbor's encoders write into a buffer the caller sizes beforehand.
std::size_t EncodeCbor(const Values& values, std::unique_ptr<std::uint8_t[]>* out) {
  // Room for the largest array head, five bytes. With 10,000 values the head takes only three, so
  // 50,003 of the 50,005 bytes are used; the returned count, not the buffer's size, is the length
  // of the output.
  const std::size_t size = 5 * values.size() + 5;
  // new[] without an initialiser leaves the bytes unset, so no time goes into zeroing memory that
  // is about to be overwritten.
  out->reset(new std::uint8_t[size]);
  std::uint8_t* buffer = out->get();
  std::size_t at = cbor_encode_array_start(values.size(), buffer, size);
  // Each encoder returns the bytes it wrote, or 0 when the remaining room is too small. A
  // shortfall therefore shows up as a wrong total.
  for (std::uint32_t v : values) at += cbor_encode_uint32(v, buffer + at, size - at);
  return at;
}

// The length is not returned, as it is always four bytes a value and the caller knows the count.
std::unique_ptr<std::uint8_t[]> EncodePlain(const Values& values) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[values.size() * 4]);
  std::uint8_t* p = out.get();
  for (std::uint32_t v : values) {
    tslv::wire::EncodeFixed32(p, v);
    p += 4;
  }
  return out;
}

// The sizes are compared first, so memcmp never runs past the shorter of the two.
bool SameBytes(const std::uint8_t* got, std::size_t got_size, const Bytes& expected) {
  return got_size == expected.size() && std::memcmp(got, expected.data(), got_size) == 0;
}

// ---- The cases. ----

void AddDecodeCases(std::int64_t n) {
  // The case bodies run after this function has returned. They copy this pointer, which stays
  // valid because a string literal lives as long as the program.
  const char* kWork = "decode_int32";
  const auto count = static_cast<std::size_t>(n);
  // Each decoder fills the same output, which is checked against the values.
  auto decode_case = [&](const char* impl, Bytes (*form)(const Values&),
                         bool (*decode)(const Bytes&, std::uint32_t*, std::size_t)) {
    // The body captures by copy because `impl`, `form` and `decode` are parameters of the
    // enclosing lambda and are gone by the time the benchmark runs.
    AddCase(kWork, impl, n, [=](benchmark::State& state) {
      const Values values = SampleValues(n);
      const Bytes in = form(values);
      Values out(count);
      // Both tests are needed: a decoder may report success and still have stored wrong values.
      if (!decode(in, out.data(), count) || out != values) {
        Fail(state, std::string(kWork) + " by " + impl);
        return;
      }
      for (auto _ : state) {
        decode(in, out.data(), count);
        // Together these two lines make the compiler treat the output as read and memory as
        // changed, so it cannot drop the stores or merge the passes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      }
    });
  };
  // Set up apart from decode_case because the instance is created and given its input once,
  // outside the timing. Each timed pass then covers the rewind, the header and the values.
  AddCase(kWork, kTslv, n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    const Bytes in = TslvLongsRecord(values);
    tslv::Instance tslv = tslv::create_instance();
    Values out(count);
    if (tslv->initRead(const_cast<BYTE*>(in.data()), static_cast<ULONG>(in.size())) != S_OK ||
        !DecodeTslv(tslv.operator->(), out.data(), count) || out != values) {
      Fail(state, std::string(kWork) + " by TSLV");
      return;
    }
    for (auto _ : state) {
      DecodeTslv(tslv.operator->(), out.data(), count);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  });
  AddCase(kWork, kLayer, n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    const Bytes in = TslvLongsRecord(values);
    Values out(count);
    // An error thrown in the checked pass becomes an ordinary failure of this case, and the other
    // cases still run.
    try {
      if (!DecodeLayer(in, out.data(), count) || out != values) {
        Fail(state, std::string(kWork) + " by the layer");
        return;
      }
    } catch (const tslv::Error& e) {
      Fail(state, std::string(kWork) + " by the layer: " + e.what());
      return;
    }
    // Read after the input, the output and the checked pass, so that their allocations stay out of
    // the difference.
    const std::int64_t before = AllocationsSoFar();
    for (auto _ : state) {
      DecodeLayer(in, out.data(), count);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    ReportAllocations(state, AllocationsSoFar() - before, n);
  });
  // Each wire form goes with the decoder that reads it; the values behind them are the same.
  decode_case("protobuf", LittleEndianOf, DecodeProtobuf);
  decode_case("msgpack", MsgpackOf, DecodeMsgpack);
  decode_case("cbor", CborOf, DecodeCbor);
  decode_case("plain", BigEndianOf, DecodePlain);
  // The cost of merely moving the bytes, with no change of byte order. That is why the check
  // compares bytes: on a little-endian host the numbers in `out` differ from the sample values.
  AddCase(kWork, "memcpy", n, [=](benchmark::State& state) {
    const Bytes in = BigEndianOf(SampleValues(n));
    Values out(count);
    std::memcpy(out.data(), in.data(), in.size());
    if (std::memcmp(out.data(), in.data(), in.size()) != 0) {
      Fail(state, std::string(kWork) + " by memcpy");
      return;
    }
    for (auto _ : state) {
      std::memcpy(out.data(), in.data(), in.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  });
}

void AddEncodeCases(std::int64_t n) {
  const char* kWork = "encode_int32";
  AddCase(kWork, kTslv, n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    tslv::Instance tslv = tslv::create_instance();
    // The check compares the whole output with a record built without the component's writer calls
    // used here.
    if (EncodeTslv(tslv.operator->(), values) != S_OK ||
        WrittenBy(tslv.operator->()) != TslvLongsRecord(values)) {
      Fail(state, std::string(kWork) + " by TSLV");
      return;
    }
    // The instance is kept from pass to pass, so its creation is not timed, and neither is
    // fetching the finished buffer.
    for (auto _ : state) {
      EncodeTslv(tslv.operator->(), values);
      benchmark::ClobberMemory();
    }
  });
  AddCase(kWork, kLayer, n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    try {
      tslv::Writer once;
      EncodeLayer(once, values);
      if (once.bytes() != TslvLongsRecord(values)) {
        Fail(state, std::string(kWork) + " by the layer");
        return;
      }
    } catch (const tslv::Error& e) {
      Fail(state, std::string(kWork) + " by the layer: " + e.what());
      return;
    }
    const std::int64_t before = AllocationsSoFar();
    for (auto _ : state) {
      // A new writer for each pass, so that setting it up, growing its memory and releasing it
      // count in both the time and the allocations.
      tslv::Writer writer;
      EncodeLayer(writer, values);
      benchmark::DoNotOptimize(&writer);
      benchmark::ClobberMemory();
    }
    ReportAllocations(state, AllocationsSoFar() - before, n);
  });
  AddCase(kWork, "protobuf", n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    const std::string once = EncodeProtobuf(values);
    if (!SameBytes(reinterpret_cast<const std::uint8_t*>(once.data()), once.size(),
                   LittleEndianOf(values))) {
      Fail(state, std::string(kWork) + " by protobuf");
      return;
    }
    for (auto _ : state) {
      // The string starts empty in each pass, which puts its growth into the measured time.
      std::string out = EncodeProtobuf(values);
      benchmark::DoNotOptimize(out.data());
    }
  });
  AddCase(kWork, "msgpack", n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    const msgpack::sbuffer once = EncodeMsgpack(values);
    if (!SameBytes(reinterpret_cast<const std::uint8_t*>(once.data()), once.size(),
                   MsgpackOf(values))) {
      Fail(state, std::string(kWork) + " by msgpack");
      return;
    }
    for (auto _ : state) {
      msgpack::sbuffer out = EncodeMsgpack(values);
      benchmark::DoNotOptimize(out.data());
    }
  });
  AddCase(kWork, "cbor", n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    std::unique_ptr<std::uint8_t[]> once;
    const std::size_t size = EncodeCbor(values, &once);
    if (!SameBytes(once.get(), size, CborOf(values))) {
      Fail(state, std::string(kWork) + " by cbor");
      return;
    }
    for (auto _ : state) {
      std::unique_ptr<std::uint8_t[]> out;
      EncodeCbor(values, &out);
      benchmark::DoNotOptimize(out.get());
    }
  });
  AddCase(kWork, "plain", n, [=](benchmark::State& state) {
    const Values values = SampleValues(n);
    // The temporary array lives until the end of the whole condition, so the pointer from get()
    // stays valid during the comparison.
    if (!SameBytes(EncodePlain(values).get(), values.size() * 4, BigEndianOf(values))) {
      Fail(state, std::string(kWork) + " by plain");
      return;
    }
    for (auto _ : state) {
      auto out = EncodePlain(values);
      benchmark::DoNotOptimize(out.get());
    }
  });
  AddCase(kWork, "memcpy", n, [=](benchmark::State& state) {
    const Bytes in = BigEndianOf(SampleValues(n));
    // Allocates for each copy as EncodePlain does, so the two differ only in how the bytes are
    // written.
    auto copy = [&] {
      std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[in.size()]);
      std::memcpy(out.get(), in.data(), in.size());
      return out;
    };
    if (!SameBytes(copy().get(), in.size(), in)) {
      Fail(state, std::string(kWork) + " by memcpy");
      return;
    }
    for (auto _ : state) {
      auto out = copy();
      benchmark::DoNotOptimize(out.get());
    }
  });
}

// Without a measurement a dash is printed. Otherwise the figure is in MiB of 2^20 bytes and as a
// multiple of the payload: 80,000,000 bytes over 40,000,000 of data print as 76.3 MiB and 2.00 x.
void PrintPeak(const char* what, const char* impl, std::optional<std::int64_t> bytes,
               std::size_t payload) {
  if (bytes) {
    std::printf("%-14s %-10s %10.1f MiB  %6.2f x the data\n", what, impl,
                static_cast<double>(*bytes) / (1 << 20),
                static_cast<double>(*bytes) / static_cast<double>(payload));
  } else {
    std::printf("%-14s %-10s %10s\n", what, impl, "-");
  }
}

}  // namespace

void AddNumberCases() {
  // All sizes of decoding are registered before any of encoding, and Cases() returns them in that
  // order.
  for (std::int64_t n : {10000, 100000, 1000000, 10000000}) AddDecodeCases(n);
  for (std::int64_t n : {10000, 100000, 1000000, 10000000}) AddEncodeCases(n);
}

void PrintNumberPeakMemory(std::int64_t n) {
  const auto count = static_cast<std::size_t>(n);
  const std::size_t payload = count * 4;
  // Decoding: the input and the output array exist beforehand; what rises
  // is the decoder's own.
  Values values;
  Bytes in;
  Values out;
  auto prepare = [&](Bytes (*form)(const Values&)) {
    // `form` is copied because it is a parameter of the outer lambda, which has returned when this
    // one runs. The vectors are taken by reference, since the measured work has to see what is
    // prepared here.
    return [&, form] {
      values = SampleValues(n);
      in = form(values);
      // Writing zeros touches the whole array beforehand, so that the decoder's first stores do
      // not bring in new pages and count as its own memory.
      out.assign(count, 0);
    };
  };
  std::printf("\nPeak memory above the data held beforehand, %lld int32 (%.1f MiB):\n",
              static_cast<long long>(n), static_cast<double>(payload) / (1 << 20));
  PrintPeak("decode", kTslv,
            PeakBytesOf(prepare(TslvLongsRecord),
                        [&] {
                          // Created inside the measured work, so what the component itself holds
                          // is part of the peak.
                          tslv::Instance tslv = tslv::create_instance();
                          return tslv->initRead(in.data(), static_cast<ULONG>(in.size())) == S_OK &&
                                 DecodeTslv(tslv.operator->(), out.data(), count) && out == values;
                        }),
            payload);
  PrintPeak("decode", "protobuf",
            PeakBytesOf(prepare(LittleEndianOf),
                        [&] { return DecodeProtobuf(in, out.data(), count) && out == values; }),
            payload);
  PrintPeak("decode", "msgpack",
            PeakBytesOf(prepare(MsgpackOf),
                        [&] { return DecodeMsgpack(in, out.data(), count) && out == values; }),
            payload);
  PrintPeak("decode", "cbor",
            PeakBytesOf(prepare(CborOf),
                        [&] { return DecodeCbor(in, out.data(), count) && out == values; }),
            payload);
  PrintPeak("decode", "plain",
            PeakBytesOf(prepare(BigEndianOf),
                        [&] { return DecodePlain(in, out.data(), count) && out == values; }),
            payload);

  // Encoding: until the host holds the finished bytes.
  auto values_only = [&] { values = SampleValues(n); };
  PrintPeak("encode", kTslv,
            PeakBytesOf(values_only,
                        [&] {
                          tslv::Instance tslv = tslv::create_instance();
                          if (EncodeTslv(tslv.operator->(), values) != S_OK) return false;
                          BYTE* buffer = nullptr;
                          ULONG size = 0;
                          // The 6 is a 2-byte header word and a 4-byte length field, so n must be
                          // large enough for the record to need a length of that width.
                          const bool right =
                              tslv->getWriteBuf(&buffer, &size) == S_OK && size == payload + 6;
                          // `buffer` starts as null, which CoTaskMemFree accepts, so this line
                          // also serves when getWriteBuf was not reached or gave nothing.
                          CoTaskMemFree(buffer);
                          return right;
                        }),
            payload);
  PrintPeak("encode", "protobuf",
            PeakBytesOf(values_only, [&] { return EncodeProtobuf(values).size() == payload; }),
            payload);
  // One mark byte a value and a 5-byte array head, which takes more than 65,535 values: 1,000,000
  // of them make 4,000,000 + 1,000,000 + 5 bytes.
  PrintPeak(
      "encode", "msgpack",
      PeakBytesOf(values_only, [&] { return EncodeMsgpack(values).size() == payload + count + 5; }),
      payload);
  PrintPeak("encode", "cbor",
            PeakBytesOf(values_only,
                        [&] {
                          std::unique_ptr<std::uint8_t[]> buffer;
                          // The same sum as for msgpack, as both forms have a 1-byte mark and the
                          // same widths of array head.
                          return EncodeCbor(values, &buffer) == payload + count + 5;
                        }),
            payload);
  PrintPeak("encode", "plain",
            PeakBytesOf(values_only,
                        [&] {
                          auto buffer = EncodePlain(values);
                          // Nothing reads this buffer, so without this line the compiler could
                          // leave out the writing, and even the allocation.
                          benchmark::DoNotOptimize(buffer.get());
                          return buffer != nullptr;
                        }),
            payload);
}

}  // namespace peer
