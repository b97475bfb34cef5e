// Walking and writing records. Walking: many small records, each a type and
// four value bytes, stepped over without reading the values (TSLV's
// loadHeader, the C++ layer's records(), protobuf's ReadTag and SkipField over length-delimited
// fields, msgpack-c's visitor and libcbor's streaming decoder over two-element arrays, a plain loop
// over TSLV's headers). Writing: top-level records each nested to a fixed depth around a leaf of
// two int32 values (TSLV's startRecord/endRecord, the layer's record scopes, protobuf's
// length-delimited fields with their sizes worked out first as its own messages do, msgpack-c's
// packer and libcbor's encoder with nested arrays, a plain loop writing TSLV's bytes).
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <cbor.h>

#include <cstring>
#include <memory>
#include <msgpack.hpp>
#include <span>
#include <string>
#include <vector>

#include <tslv/tslv.h>
#include <tslv/wire/coding.h>
#include <tslv/com.hpp>
#include <tslv/tslv.hpp>

#include "allocation_count.h"
#include "peer_case.h"
#include "wire_samples.h"

namespace peer {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Values = std::vector<std::uint32_t>;
namespace pbio = google::protobuf::io;
using google::protobuf::internal::WireFormatLite;

// Small enough for a single byte in every form below: the protobuf tag is 5 << 3 | 2 = 0x2a, and
// msgpack and CBOR write the 5 as it is.
constexpr std::uint16_t kWalkType = 5;

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 gives ac 02. Zero
// skips the loop and still takes one byte.
void AppendVarint(Bytes& out, std::uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void AppendLittleEndian32(Bytes& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// ---- Walking ----

// Each form holds n records of type 5 with the 4 bytes of one value.
Bytes TslvRecords(const Values& values) {
  Bytes out;
  for (std::uint32_t v : values) {
    // Seven bytes a record: a 3-byte header, whose length the walkers check, and the value.
    AppendTslvHeader(out, kWalkType, 4);
    AppendBigEndian32(out, v);
  }
  return out;
}

// Field 5, length-delimited, 4 bytes.
Bytes ProtobufRecords(const Values& values) {
  Bytes out;
  for (std::uint32_t v : values) {
    // The bytes 2a 04 and the value, six a record.
    AppendVarint(out,
                 WireFormatLite::MakeTag(kWalkType, WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
    AppendVarint(out, 4);
    AppendLittleEndian32(out, v);
  }
  return out;
}

// [5, bin of 4 bytes]
Bytes MsgpackRecords(const Values& values) {
  Bytes out;
  for (std::uint32_t v : values) {
    // An array of two, the type, then a byte string with its length in one byte: eight bytes a
    // record.
    out.insert(out.end(), {0x92, kWalkType, 0xc4, 0x04});
    AppendBigEndian32(out, v);
  }
  return out;
}

// [5, bytes of 4]
Bytes CborRecords(const Values& values) {
  Bytes out;
  for (std::uint32_t v : values) {
    // The 0x44 holds both the kind, a byte string, and its length of 4, so a record takes seven
    // bytes.
    out.insert(out.end(), {0x82, kWalkType, 0x44});
    AppendBigEndian32(out, v);
  }
  return out;
}

// Each walker returns the number of records of the walk's type it found.
std::int64_t WalkTslv(ISTSLV3* tslv) {
  // Back to the first record, so that each timed pass walks the same input after a single
  // initRead.
  tslv->reset();
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  std::int64_t found = 0;
  for (;;) {
    // The values are never loaded; the next loadHeader steps over them. The -1 can never equal a
    // record count, so the check in the case fails.
    if (tslv->loadHeader(&hdr, &end) != S_OK) return -1;
    if (end) return found;
    // The comparison adds 1 or 0. A header length of 3 means the 2-byte word and a 1-byte length,
    // with no schema field.
    found += hdr.recordType == kWalkType && hdr.byteValueLength == 4 && hdr.headerLength == 3;
  }
}

// The reader is built anew for each walk, so its construction is timed along with the records.
std::int64_t WalkLayer(const Bytes& in) {
  tslv::Reader reader{std::span<const std::uint8_t>(in)};
  std::int64_t found = 0;
  for (const tslv::Record& record : reader.records()) {
    found +=
        record.type() == kWalkType && record.length() == 4 && record.header().header_length == 3;
  }
  return found;
}

std::int64_t WalkProtobuf(const Bytes& in) {
  pbio::CodedInputStream stream(in.data(), static_cast<int>(in.size()));
  std::int64_t found = 0;
  // ReadTag returns 0 at the end of the input, which ends the loop.
  while (std::uint32_t tag = stream.ReadTag()) {
    found += WireFormatLite::GetTagFieldNumber(tag) == kWalkType;
    // For a length-delimited field this reads the length and jumps over that many bytes, so the
    // value is not decoded.
    if (!WireFormatLite::SkipField(&stream, tag)) return -1;
  }
  return found;
}

// Counts arrays of two elements. Each record in MsgpackRecords is one such array with no array
// inside it, so the total is the number of records.
struct MsgpackRecordCounter : msgpack::null_visitor {
  std::int64_t found = 0;
  bool start_array(std::uint32_t elements) {
    found += elements == 2;
    return true;
  }
};

std::int64_t WalkMsgpack(const Bytes& in) {
  MsgpackRecordCounter counter;
  std::size_t offset = 0;
  const char* data = reinterpret_cast<const char*>(in.data());
  // The records stand one after another with no outer array, so each call parses one of them and
  // moves `offset` past it.
  while (offset < in.size()) {
    if (!msgpack::parse(data, in.size(), offset, counter)) return -1;
  }
  return counter.found;
}

// The context is the count itself; the events for the type and the bytes fall to the empty
// callbacks.
const cbor_callbacks kCborCountArrays = [] {
  cbor_callbacks callbacks = cbor_empty_callbacks;
  callbacks.array_start = [](void* context, std::size_t elements) {
    *static_cast<std::int64_t*>(context) += elements == 2;
  };
  return callbacks;
}();

std::int64_t WalkCbor(const Bytes& in) {
  std::int64_t found = 0;
  std::size_t at = 0;
  // Three calls a record: the array head, the type, and the byte string, which is consumed whole.
  // Their `read` values of 1, 1 and 5 add up to the record's seven bytes.
  while (at < in.size()) {
    cbor_decoder_result result =
        cbor_stream_decode(in.data() + at, in.size() - at, &kCborCountArrays, &found);
    if (result.status != CBOR_DECODER_FINISHED) return -1;
    at += result.read;
  }
  return found;
}

// Header word, schema, length field, skip: what loadHeader does, in memory.
std::int64_t WalkPlain(const Bytes& bytes) {
  // Only the header word is checked against the end of the input; the fields after it are read on
  // the understanding that the records are complete. For 40 05 04 and four value bytes, `pos` goes
  // from 0 to 2, 3 and 7.
  std::size_t pos = 0;
  std::int64_t found = 0;
  while (pos + 2 <= bytes.size()) {
    const std::uint16_t word = tslv::wire::DecodeFixed16(&bytes[pos]);
    pos += 2;
    // The schema field is two bytes, present only when the word says so, and is stepped over
    // unread.
    if (word & tslv::wire::header_word::kSchemaPresent) pos += 2;
    std::size_t length = 0;
    // The top bits of the word select a length field of 1, 2 or 4 bytes. In 0x4005 they are 1, so
    // the next byte, 04, is the length. Without a length field the length stays 0.
    switch (word >> tslv::wire::header_word::kLengthWidthShift) {
      case 1:
        length = bytes[pos];
        pos += 1;
        break;
      case 2:
        length = tslv::wire::DecodeFixed16(&bytes[pos]);
        pos += 2;
        break;
      case 3:
        length = tslv::wire::DecodeFixed32(&bytes[pos]);
        pos += 4;
        break;
      default:
        break;
    }
    pos += length;
    // Masking leaves the type without the flag and width bits, so 0x4005 gives 5.
    found += (word & tslv::wire::header_word::kTypeBits) == kWalkType && length == 4;
  }
  return found;
}

void AddWalkCases(std::int64_t n) {
  const char* kWork = "walk_records";
  AddCase(kWork, kTslv, n, [=](benchmark::State& state) {
    const Bytes in = TslvRecords(SampleValues(n));
    tslv::Instance tslv = tslv::create_instance();
    if (tslv->initRead(const_cast<BYTE*>(in.data()), static_cast<ULONG>(in.size())) != S_OK ||
        WalkTslv(tslv.operator->()) != n) {
      Fail(state, std::string(kWork) + " by TSLV");
      return;
    }
    // The count is handed to DoNotOptimize, so the compiler has to carry out the walk that
    // produces it.
    for (auto _ : state) benchmark::DoNotOptimize(WalkTslv(tslv.operator->()));
  });
  AddCase(kWork, kLayer, n, [=](benchmark::State& state) {
    const Bytes in = TslvRecords(SampleValues(n));
    try {
      if (WalkLayer(in) != n) {
        Fail(state, std::string(kWork) + " by the layer");
        return;
      }
    } catch (const tslv::Error& e) {
      Fail(state, std::string(kWork) + " by the layer: " + e.what());
      return;
    }
    // Taken after the checked walk, which keeps that walk's allocations out of the report.
    const std::int64_t before = AllocationsSoFar();
    for (auto _ : state) benchmark::DoNotOptimize(WalkLayer(in));
    ReportAllocations(state, AllocationsSoFar() - before, n);
  });
  // Serves the walkers that need nothing but the bytes. TSLV needs an instance set up beforehand,
  // and the layer reports its allocations, so those two are added on their own.
  auto walk_case = [&](const char* impl, Bytes (*form)(const Values&),
                       std::int64_t (*walk)(const Bytes&)) {
    AddCase(kWork, impl, n, [=](benchmark::State& state) {
      const Bytes in = form(SampleValues(n));
      if (walk(in) != n) {
        Fail(state, std::string(kWork) + " by " + impl);
        return;
      }
      for (auto _ : state) benchmark::DoNotOptimize(walk(in));
    });
  };
  walk_case("protobuf", ProtobufRecords, WalkProtobuf);
  walk_case("msgpack", MsgpackRecords, WalkMsgpack);
  walk_case("cbor", CborRecords, WalkCbor);
  // The same bytes as TSLV and the layer walk, so the difference in time is the cost of their
  // interfaces.
  walk_case("plain", TslvRecords, WalkPlain);
}

// ---- Writing nested records ----

// Record r is a chain of `depth` records of types 1 to depth; the innermost
// holds values[2r] and values[2r + 1].
struct NestedShape {
  // From 1 to 16: the arrays in WriteProtobuf and WritePlain have room for no more levels. The
  // one-byte types and lengths used below also rely on small depths.
  int depth;
  // The writers read two values for each record, so `values` must hold at least twice this many.
  std::int64_t records;
};

// The value-area length of the record at level d (1 is the outermost).
std::uint32_t TslvNestedLength(int depth, int d) { return 8 + 3 * (depth - d); }

Bytes TslvNestedExpected(const NestedShape& shape, const Values& values) {
  Bytes out;
  for (std::int64_t r = 0; r < shape.records; ++r) {
    for (int d = 1; d <= shape.depth; ++d) {
      // Each level's length covers the 3-byte headers of the levels inside it and the 8 value
      // bytes: at depth 4 the lengths are 17, 14, 11 and 8. At depth 16 the outermost is 53, so a
      // 1-byte length field is enough throughout.
      AppendTslvHeader(out, static_cast<std::uint16_t>(d), TslvNestedLength(shape.depth, d));
    }
    AppendBigEndian32(out, values[2 * r]);
    AppendBigEndian32(out, values[2 * r + 1]);
  }
  return out;
}

HRESULT WriteTslv(ISTSLV3* tslv, const NestedShape& shape, const Values& values) {
  // A fresh output on an instance that the timed loop keeps using.
  HRESULT hr = tslv->initWrite();
  for (std::int64_t r = 0; r < shape.records; ++r) {
    // All levels are opened, outermost first, before any value is saved, so both values land in
    // the innermost record.
    for (int d = 1; d <= shape.depth; ++d)
      hr |= tslv->startRecord(static_cast<USHORT>(d), tslv::wire::kDefaultSchema);
    hr |= tslv->saveLong(static_cast<LONG>(values[2 * r]));
    hr |= tslv->saveLong(static_cast<LONG>(values[2 * r + 1]));
    // One endRecord for each startRecord, closing from the inside out; one too few would leave the
    // next record nested in this one.
    for (int d = 1; d <= shape.depth; ++d) hr |= tslv->endRecord();
  }
  return hr;
}

// The record of level kLevel inside `parent` (the writer or the scope of
// the level above), and the levels inside it, each a scope that ends its
// record as it goes.
template <int kLevel, int kDepth, typename Parent>
void WriteLayerLevel(Parent& parent, std::uint32_t a, std::uint32_t b) {
  // Each call holds one open scope while it makes the call for the next level. As the calls
  // return, the scopes are destroyed innermost first, which ends the records in the right order.
  tslv::RecordScope scope = parent.record(kLevel);
  // It has to be `if constexpr`: with a plain `if` the compiler would also instantiate the level
  // below the last one, and so on without end.
  if constexpr (kLevel == kDepth) {
    scope.write<std::int32_t>(static_cast<std::int32_t>(a));
    scope.write<std::int32_t>(static_cast<std::int32_t>(b));
  } else {
    WriteLayerLevel<kLevel + 1, kDepth>(scope, a, b);
  }
}

template <int kDepth>
void WriteLayer(tslv::Writer& writer, std::int64_t records, const Values& values) {
  for (std::int64_t r = 0; r < records; ++r) {
    // The outermost record has the writer itself as its parent; deeper levels get the scope above
    // them.
    WriteLayerLevel<1, kDepth>(writer, values[2 * r], values[2 * r + 1]);
  }
}

using LayerWrite = void (*)(tslv::Writer&, std::int64_t, const Values&);

// The depths the cases write, each unrolled as a host of known shape writes it.
LayerWrite LayerWriteOf(int depth) {
  // The depth is a template argument, so each run-time depth needs its own line here. A depth
  // added to AddRecordCases without one gets nullptr, and its layer case fails.
  switch (depth) {
    case 1:
      return WriteLayer<1>;
    case 4:
      return WriteLayer<4>;
    case 16:
      return WriteLayer<16>;
    default:
      return nullptr;
  }
}

// Field d of each level holds the next level; the innermost holds fixed32
// fields 1 and 2.
Bytes ProtobufNestedExpected(const NestedShape& shape, const Values& values) {
  Bytes out;
  std::vector<std::uint32_t> size(shape.depth + 2, 0);
  // Two fixed32 fields, each a 1-byte tag and 4 bytes.
  size[shape.depth] = 10;
  // Worked out from the inside, as each size includes the tag, length and content of the next
  // level. Depth 4 gives 10, 12, 14 and 16 going outwards. At depth 16 the tag of field 16 takes
  // two bytes, so size[15] is 2 + 1 + 10 = 13.
  for (int d = shape.depth - 1; d >= 1; --d) {
    const std::uint32_t tag =
        WireFormatLite::MakeTag(d + 1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    size[d] = static_cast<std::uint32_t>(pbio::CodedOutputStream::VarintSize32(tag) +
                                         pbio::CodedOutputStream::VarintSize32(size[d + 1])) +
              size[d + 1];
  }
  for (std::int64_t r = 0; r < shape.records; ++r) {
    for (int d = 1; d <= shape.depth; ++d) {
      AppendVarint(out, WireFormatLite::MakeTag(d, WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
      AppendVarint(out, size[d]);
    }
    // The tags of fixed32 fields 1 and 2: 1 << 3 | 5 is 0x0d, and 2 << 3 | 5 is 0x15.
    out.push_back(0x0d);
    AppendLittleEndian32(out, values[2 * r]);
    out.push_back(0x15);
    AppendLittleEndian32(out, values[2 * r + 1]);
  }
  return out;
}

std::string WriteProtobuf(const NestedShape& shape, const Values& values) {
  std::string out;
  {
    // The streams end with this block, before `out` is returned, so that the string has its final
    // length.
    pbio::StringOutputStream zero_copy(&out);
    pbio::CodedOutputStream stream(&zero_copy);
    // Indexed by level from 1 to the depth; element 0 is not used.
    std::uint32_t size[18];
    // The sizes are the same for each record, yet they are computed inside the loop so that their
    // cost is timed for each one.
    for (std::int64_t r = 0; r < shape.records; ++r) {
      // As a message's ByteSizeLong would, before it is serialised.
      size[shape.depth] = 2 * (1 + 4);
      for (int d = shape.depth - 1; d >= 1; --d) {
        size[d] = static_cast<std::uint32_t>(
                      pbio::CodedOutputStream::VarintSize32(WireFormatLite::MakeTag(
                          d + 1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED)) +
                      pbio::CodedOutputStream::VarintSize32(size[d + 1])) +
                  size[d + 1];
      }
      // The length goes before the content in this format, which is why the sizes have to be known
      // by now.
      for (int d = 1; d <= shape.depth; ++d) {
        stream.WriteTag(WireFormatLite::MakeTag(d, WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
        stream.WriteVarint32(size[d]);
      }
      stream.WriteTag(WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_FIXED32));
      stream.WriteLittleEndian32(values[2 * r]);
      stream.WriteTag(WireFormatLite::MakeTag(2, WireFormatLite::WIRETYPE_FIXED32));
      stream.WriteLittleEndian32(values[2 * r + 1]);
    }
  }
  return out;
}

// Each level [d, next level]; the innermost [depth, a, b].
Bytes ArraysNestedExpected(const NestedShape& shape, const Values& values, std::uint8_t array2,
                           std::uint8_t array3, std::uint8_t uint32_mark) {
  Bytes out;
  for (std::int64_t r = 0; r < shape.records; ++r) {
    // At depth 1 this loop does not run and the record is just the innermost array. At depth 4
    // with the msgpack marks a record begins 92 01 92 02 92 03 93 04 ce.
    for (int d = 1; d < shape.depth; ++d)
      out.insert(out.end(), {array2, static_cast<std::uint8_t>(d)});
    out.insert(out.end(), {array3, static_cast<std::uint8_t>(shape.depth), uint32_mark});
    AppendBigEndian32(out, values[2 * r]);
    out.push_back(uint32_mark);
    AppendBigEndian32(out, values[2 * r + 1]);
  }
  return out;
}

// Array heads carry the number of elements and no byte length, so the levels are written straight
// through with no sizes worked out and nothing to close. The level numbers take one byte, while
// the values are forced into the 5-byte form that the expected bytes have.
msgpack::sbuffer WriteMsgpack(const NestedShape& shape, const Values& values) {
  msgpack::sbuffer out;
  msgpack::packer<msgpack::sbuffer> packer(out);
  for (std::int64_t r = 0; r < shape.records; ++r) {
    for (int d = 1; d < shape.depth; ++d) {
      packer.pack_array(2);
      packer.pack_uint8(static_cast<std::uint8_t>(d));
    }
    packer.pack_array(3);
    packer.pack_uint8(static_cast<std::uint8_t>(shape.depth));
    packer.pack_fix_uint32(values[2 * r]);
    packer.pack_fix_uint32(values[2 * r + 1]);
  }
  return out;
}

// The exact size: two bytes for each outer level, two for the innermost head and number, and ten
// for the values, so 18 a record at depth 4. It counts one byte for each level number, which CBOR
// allows only up to 23.
std::size_t CborNestedSize(const NestedShape& shape) {
  return static_cast<std::size_t>(shape.records) * (2 * (shape.depth - 1) + 2 + 10);
}

std::size_t WriteCbor(const NestedShape& shape, const Values& values,
                      std::unique_ptr<std::uint8_t[]>* out) {
  const std::size_t size = CborNestedSize(shape);
  out->reset(new std::uint8_t[size]);
  std::uint8_t* buffer = out->get();
  std::size_t at = 0;
  for (std::int64_t r = 0; r < shape.records; ++r) {
    for (int d = 1; d < shape.depth; ++d) {
      // `at` moves by what each encoder reports, and `size - at` is the room left. The last value
      // of the last record fills the buffer exactly.
      at += cbor_encode_array_start(2, buffer + at, size - at);
      at += cbor_encode_uint8(static_cast<std::uint8_t>(d), buffer + at, size - at);
    }
    at += cbor_encode_array_start(3, buffer + at, size - at);
    at += cbor_encode_uint8(static_cast<std::uint8_t>(shape.depth), buffer + at, size - at);
    at += cbor_encode_uint32(values[2 * r], buffer + at, size - at);
    at += cbor_encode_uint32(values[2 * r + 1], buffer + at, size - at);
  }
  return at;
}

// TSLV's bytes, every length worked out before its header is written.
std::size_t WritePlain(const NestedShape& shape, const Values& values,
                       std::unique_ptr<std::uint8_t[]>* out) {
  // The outermost length and its own 3-byte header: at depth 4, 17 + 3 = 20 bytes.
  const std::size_t record_size = 8 + 3 * static_cast<std::size_t>(shape.depth);
  out->reset(new std::uint8_t[record_size * static_cast<std::size_t>(shape.records)]);
  std::uint8_t* p = out->get();
  for (std::int64_t r = 0; r < shape.records; ++r) {
    std::uint32_t length = 8;
    std::uint32_t lengths[17];
    // From the innermost level outwards, each length 3 more than the one inside it. At depth 4,
    // lengths[4] to lengths[1] become 8, 11, 14 and 17.
    for (int d = shape.depth; d >= 1; --d, length += 3) lengths[d] = length;
    // Each header is the word 0x40, type, which announces a 1-byte length, and then that length.
    for (int d = 1; d <= shape.depth; ++d) {
      *p++ = 0x40;
      *p++ = static_cast<std::uint8_t>(d);
      *p++ = static_cast<std::uint8_t>(lengths[d]);
    }
    tslv::wire::EncodeFixed32(p, values[2 * r]);
    tslv::wire::EncodeFixed32(p + 4, values[2 * r + 1]);
    p += 8;
  }
  return static_cast<std::size_t>(p - out->get());
}

// Takes void pointers because the outputs come as char, BYTE and uint8_t buffers.
bool SameBytes(const void* got, std::size_t got_size, const Bytes& expected) {
  return got_size == expected.size() && std::memcmp(got, expected.data(), got_size) == 0;
}

void AddNestedCases(int depth, std::int64_t records) {
  const std::string work = "write_nested_d" + std::to_string(depth);
  const NestedShape shape{depth, records};
  AddCase(work, kTslv, records, [=](benchmark::State& state) {
    const Values values = SampleValues(2 * records);
    tslv::Instance tslv = tslv::create_instance();
    BYTE* buffer = nullptr;
    ULONG size = 0;
    // If writing fails, getWriteBuf is not called and `buffer` stays null; `right` then stops at
    // `wrote` and compares nothing.
    const bool wrote = WriteTslv(tslv.operator->(), shape, values) == S_OK &&
                       tslv->getWriteBuf(&buffer, &size) == S_OK;
    const bool right = wrote && SameBytes(buffer, size, TslvNestedExpected(shape, values));
    // Freed before the branch, so the failing path releases the buffer as well.
    CoTaskMemFree(buffer);
    if (!right) {
      Fail(state, work + " by TSLV");
      return;
    }
    for (auto _ : state) {
      WriteTslv(tslv.operator->(), shape, values);
      benchmark::ClobberMemory();
    }
  });
  AddCase(work, kLayer, records, [=](benchmark::State& state) {
    const Values values = SampleValues(2 * records);
    // Looked up before the timing starts, so the loop pays for one call through a pointer and not
    // for the switch.
    const LayerWrite write = LayerWriteOf(depth);
    if (write == nullptr) {
      Fail(state, work + " by the layer: no such depth");
      return;
    }
    try {
      tslv::Writer once;
      write(once, records, values);
      // Kept in a local so that the pointer and the size passed to SameBytes belong to the same
      // vector.
      const Bytes bytes = once.bytes();
      if (!SameBytes(bytes.data(), bytes.size(), TslvNestedExpected(shape, values))) {
        Fail(state, work + " by the layer");
        return;
      }
    } catch (const tslv::Error& e) {
      Fail(state, work + " by the layer: " + e.what());
      return;
    }
    const std::int64_t before = AllocationsSoFar();
    for (auto _ : state) {
      // Starting from an empty writer puts the growth of its memory into each pass, as with the
      // fresh strings and buffers of the peers.
      tslv::Writer writer;
      write(writer, records, values);
      benchmark::DoNotOptimize(&writer);
      benchmark::ClobberMemory();
    }
    // Divided by the number of records, although each holds two values and `depth` levels.
    ReportAllocations(state, AllocationsSoFar() - before, records);
  });
  AddCase(work, "protobuf", records, [=](benchmark::State& state) {
    const Values values = SampleValues(2 * records);
    const std::string once = WriteProtobuf(shape, values);
    if (!SameBytes(once.data(), once.size(), ProtobufNestedExpected(shape, values))) {
      Fail(state, work + " by protobuf");
      return;
    }
    for (auto _ : state) {
      std::string out = WriteProtobuf(shape, values);
      benchmark::DoNotOptimize(out.data());
    }
  });
  AddCase(work, "msgpack", records, [=](benchmark::State& state) {
    const Values values = SampleValues(2 * records);
    const msgpack::sbuffer once = WriteMsgpack(shape, values);
    // 0x92 and 0x93 are arrays of two and three elements, and 0xce marks a 4-byte unsigned
    // integer.
    if (!SameBytes(once.data(), once.size(),
                   ArraysNestedExpected(shape, values, 0x92, 0x93, 0xce))) {
      Fail(state, work + " by msgpack");
      return;
    }
    for (auto _ : state) {
      msgpack::sbuffer out = WriteMsgpack(shape, values);
      benchmark::DoNotOptimize(out.data());
    }
  });
  AddCase(work, "cbor", records, [=](benchmark::State& state) {
    const Values values = SampleValues(2 * records);
    std::unique_ptr<std::uint8_t[]> once;
    const std::size_t size = WriteCbor(shape, values, &once);
    // The same layout as msgpack's with CBOR's marks for arrays of two and three and for a 4-byte
    // integer.
    if (!SameBytes(once.get(), size, ArraysNestedExpected(shape, values, 0x82, 0x83, 0x1a))) {
      Fail(state, work + " by cbor");
      return;
    }
    for (auto _ : state) {
      std::unique_ptr<std::uint8_t[]> out;
      WriteCbor(shape, values, &out);
      benchmark::DoNotOptimize(out.get());
    }
  });
  AddCase(work, "plain", records, [=](benchmark::State& state) {
    const Values values = SampleValues(2 * records);
    std::unique_ptr<std::uint8_t[]> once;
    const std::size_t size = WritePlain(shape, values, &once);
    // The same expected bytes as for TSLV and the layer, so the three are held to one format.
    if (!SameBytes(once.get(), size, TslvNestedExpected(shape, values))) {
      Fail(state, work + " by plain");
      return;
    }
    for (auto _ : state) {
      std::unique_ptr<std::uint8_t[]> out;
      WritePlain(shape, values, &out);
      benchmark::DoNotOptimize(out.get());
    }
  });
}

}  // namespace

void AddRecordCases() {
  for (std::int64_t n : {10000, 100000, 1000000, 10000000}) AddWalkCases(n);
  // Each depth needs a line in LayerWriteOf and must stay within the bounds given at NestedShape.
  // The record counts stop at 1,000,000, which at depth 16 is already 56,000,000 bytes of TSLV.
  for (int depth : {1, 4, 16}) {
    for (std::int64_t records : {10000, 100000, 1000000}) AddNestedCases(depth, records);
  }
}

}  // namespace peer
