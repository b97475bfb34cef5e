// The calls: one instance driven by any sequence of calls of every method
// of ISTSLV3, writes and reads mixed, over every kind of main stream: the
// component's own memory (initWrite, initRead), the host's global memory
// block (initRead2, fixed or moveable) and the host's own stream (init),
// whose Reads and Writes can be told to come up short, fail or say S_FALSE,
// as can the text sink of loadString. Between calls the host writes into its
// block or its stream, moves its stream, or frees its block for another.
//
// A model of the main stream, the reader (fuzz/reader_model.h) and the
// record stack says what every call must give: its result and every value
// it hands out. After every call the host checks what it can see: the
// unread count, its block's size and bytes, its stream's bytes, position
// and the references the instance holds. A record ended at the top level
// is in the host's block or stream when endRecord returns, what the host
// wrote between calls stays, and after the instance is released nothing
// that was reported written is missing.
//
// Input: calls, each an op byte (taken modulo the number of ops) followed by
// the bytes of its values; the table is at the top of samples/calls.hex.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tslv/tslv.h>

#include "fuzz/calendar_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/host_values.h"
#include "fuzz/instance.h"
#include "fuzz/reader_model.h"
#include "fuzz/stream_model.h"
#include "fuzz/utf_model.h"
#include "fuzz/wire_model.h"

namespace tslv::fuzz {
namespace {

constexpr int kMostCalls = 128;
// No stream grows beyond this: the host's stream stays shorter than a
// length-prefixed string read in one call, so that the model knows every
// Read made on it, and every input stays quick.
constexpr std::size_t kMostStreamBytes = 32 * 1024;

enum Op : std::uint8_t {
  kLoadHeader,
  kReadHeader,
  kLoadByte,
  kLoadChar,
  kLoadSChar,
  kLoadShort,
  kLoadUShort,
  kLoadLong,
  kLoadULong,
  kLoadDouble,
  kLoadFloat,
  kLoad8_16,
  kLoad16_32,
  kLoadEnum,
  kLoadTwip,
  kLoadTwipPoint,
  kLoadTwipSize,
  kLoadTwipRect,
  kLoadDate,
  kLoadTime,
  kLoadDateTime,
  kLoadBSTR,
  kLoadString,
  kLoad,
  kLoadBlock,
  kSeek,
  kReset,
  kSize,
  kUnreadBytes,
  kGetWriteBuf,
  kStartRecord,
  kEndRecord,
  kSaveByte,
  kSaveChar,
  kSaveSChar,
  kSaveShort,
  kSaveUShort,
  kSaveLong,
  kSaveULong,
  kSaveDouble,
  kSave16_8,
  kSave32_16,
  kSaveEnum,
  kSaveTwip,
  kSaveTwipPoint,
  kSaveTwipSize,
  kSaveTwipRect,
  kSaveBSTR,
  kSaveDate,
  kSaveTime,
  kSaveDateTime,
  kSaveBlock,
  kSaveRun,
  kInitWrite,
  kInitRead,
  kInitRead2,
  kInit,
  kClose,
  kNullPointer,
  kHostNewBlock,
  kHostWritesBlock,
  kHostWritesStream,
  kHostMovesStream,
  kHostStreamFault,
  kHostSinkFault,
  kOps
};

// The ops by name, a word each in their order, for the messages of failed checks.
constexpr std::string_view kOpNames =
    "loadHeader readHeader loadByte loadChar loadSChar loadShort loadUShort loadLong loadULong "
    "loadDouble loadFloat load8_16 load16_32 loadEnum loadTwip loadTwipPoint loadTwipSize "
    "loadTwipRect loadDate loadTime loadDateTime loadBSTR loadString load loadBlock seek reset "
    "Size UnreadBytesForCurRec getWriteBuf startRecord endRecord saveByte saveChar saveSChar "
    "saveShort saveUShort saveLong saveULong saveDouble save16_8 save32_16 saveEnum saveTwip "
    "saveTwipPoint saveTwipSize saveTwipRect saveBSTR saveDate saveTime saveDateTime saveBlock "
    "saveBlock(run) initWrite initRead initRead2 init close a-null-pointer the-host's-new-block "
    "the-host's-write-into-its-block the-host's-write-into-its-stream "
    "the-host's-move-of-its-stream the-host's-stream-fault the-host's-sink-fault";

static_assert(std::count(kOpNames.begin(), kOpNames.end(), ' ') + 1 == kOps);

std::string OpName(Op op) {
  std::size_t begin = 0;
  for (int i = 0; i < op; ++i) begin = kOpNames.find(' ', begin) + 1;
  return std::string(kOpNames.substr(begin, kOpNames.find(' ', begin) - begin));
}

struct Record {
  USHORT type = 0;
  USHORT schema = 0;
  Bytes body;
};

// Writes what the component writes, to a stream that may fail: the header
// field by field, then the body; a short Write of the header is
// E_OUTOFMEMORY, of the body E_FAIL.
HRESULT WriteWhole(StreamBytes& target, const BYTE* bytes, std::size_t n, HRESULT short_write) {
  ULONG reported = 0;
  const HRESULT hr = target.Write(bytes, static_cast<ULONG>(n), &reported);
  if (FAILED(hr)) return hr;
  if (reported > n) return E_FAIL;  // a broken stream: it took what it was not given
  return reported < n ? short_write : S_OK;
}

HRESULT WriteRecord(StreamBytes& target, const Record& record) {
  const Bytes header =
      ModelHeader(record.type, record.schema, static_cast<std::uint32_t>(record.body.size()));
  const std::size_t type_word = record.type > 1023 ? 2 : 0;
  const std::size_t schema_field = record.schema != kModelDefaultSchema ? 2 : 0;
  const std::size_t fields[] = {2, type_word, schema_field,
                                header.size() - 2 - type_word - schema_field};
  std::size_t at = 0;
  for (std::size_t field : fields) {
    if (field == 0) continue;
    const HRESULT hr = WriteWhole(target, header.data() + at, field, E_OUTOFMEMORY);
    if (FAILED(hr)) return hr;
    at += field;
  }
  if (record.body.empty()) return S_OK;
  return WriteWhole(target, record.body.data(), record.body.size(), E_FAIL);
}

// The component's object state beside the reader's: which stream is the
// main stream, the streams themselves, and the records being written.
class CallsModel {
 public:
  enum class Main { kNone, kOwn, kBlock, kHostStream };

  ReaderModel reader;
  StreamBytes own{{}, Growth::kGrows};          // of initRead and initWrite
  StreamBytes block{{}, Growth::kFixedSize};    // what the host's block must hold
  StreamBytes host_stream{{}, Growth::kGrows};  // what the host's stream must hold

  Main main() const { return main_; }
  void Use(Main main) {
    main_ = main;
    reader.stream = main == Main::kOwn          ? &own
                    : main == Main::kBlock      ? &block
                    : main == Main::kHostStream ? &host_stream
                                                : nullptr;
  }
  // initRead, initRead2 and init start reading: at 0, the count 0.
  void Open(Main main) {
    Use(main);
    reader.Restart();
  }

  void Start(USHORT type, USHORT schema) {
    // Values saved while no record is open are dropped with their body.
    if (open_) stack_.push_back(std::move(current_));
    current_ = Record{type, schema, {}};
    open_ = true;
  }
  void Save(const Bytes& bytes) {
    current_.body.insert(current_.body.end(), bytes.begin(), bytes.end());
  }
  // initWrite drops the open records too, so that none of them swallows the
  // records of the new buffer.
  void Renew() {
    stack_.clear();
    current_ = Record{};
    open_ = false;
  }

  // A top-level record goes into the main stream at its position; one that
  // fails to stays open with its body, and what reached the stream stays.
  HRESULT End() {
    if (!stack_.empty()) {
      Record parent = std::move(stack_.back());
      stack_.pop_back();
      const Bytes header = ModelHeader(current_.type, current_.schema,
                                       static_cast<std::uint32_t>(current_.body.size()));
      parent.body.insert(parent.body.end(), header.begin(), header.end());
      parent.body.insert(parent.body.end(), current_.body.begin(), current_.body.end());
      current_ = std::move(parent);
      return S_OK;
    }
    if (!open_) return S_OK;
    if (reader.stream == nullptr) return E_POINTER;
    const HRESULT hr = WriteRecord(*reader.stream, current_);
    if (SUCCEEDED(hr)) Renew();
    return hr;
  }

  // Whether the next endRecord is left out: where a top-level record would
  // make the main stream longer than kMostStreamBytes, and where the
  // system's memory streams, standing in for ours in the Windows build,
  // would make of it something the host cannot follow: they grow a host's
  // block (a fixed one moving away from the handle the host holds), and
  // fill a gap with whatever the memory held.
  bool EndLeftOut() const {
    if (!open_ || !stack_.empty() || reader.stream == nullptr) return false;
    const std::uint64_t end = reader.stream->position() + current_.body.size() +
                              ModelHeader(current_.type, current_.schema,
                                          static_cast<std::uint32_t>(current_.body.size()))
                                  .size();
    if (end > kMostStreamBytes) return true;
#ifdef _WIN32
    if (main_ == Main::kBlock) return end > block.size();
    if (main_ == Main::kOwn) return own.position() > own.size();
#endif
    return false;
  }

  // getWriteBuf: the whole main stream from its first byte. Whatever the
  // Read gives, the position goes back where it was, so that the next
  // top-level record lands after the earlier ones and overwrites none.
  HRESULT WriteBuf(Bytes* bytes) {
    if (reader.stream == nullptr) return E_UNEXPECTED;
    StreamBytes& stream = *reader.stream;
    const std::uint64_t back = stream.position();
    stream.Seek(0, true);
    const Delivery d = reader.Read(static_cast<std::size_t>(stream.size()), false);
    stream.set_position(back);
    if (FAILED(d.hr)) return d.hr;
    if (d.end) return E_FAIL;
    *bytes = d.bytes;
    return S_OK;
  }

 private:
  Main main_ = Main::kNone;
  std::vector<Record> stack_;  // the records enclosing the current one, outermost first
  Record current_;
  bool open_ = false;
};

// What the host holds: its block, its stream and its text sink.
struct Host {
  HGLOBAL block = nullptr;
  bool fixed = false;
  HostStream stream;
  HostStream sink;

  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() {
    if (block != nullptr) GlobalFree(block);
  }

  // A fixed block's handle is the address of its bytes; a moveable one is
  // locked to find them.
  BYTE* Lock() const {
    return fixed ? reinterpret_cast<BYTE*>(block) : static_cast<BYTE*>(GlobalLock(block));
  }
  void Unlock() const {
    if (!fixed) GlobalUnlock(block);
  }
};

class CallsRun {
 public:
  CallsRun(ISTSLV3* tslv, Host& host, CallsModel& model)
      : tslv_(tslv), host_(host), model_(model), checks_(tslv, model.reader) {}

  void Call(Op op, FuzzInput& in);
  void CheckHost(const char* after, bool released = false);

 private:
  void Expect(const char* name, HRESULT hr, HRESULT expected) {
    FUZZ_CHECK(hr == expected, name << " gave " << Hex(hr) << ", the model " << Hex(expected));
  }
  void Save(const char* name, HRESULT hr, Bytes bytes) {
    Expect(name, hr, S_OK);
    model_.Save(bytes);
  }
  template <typename T>
  Bytes Number(T value) {
    Bytes bytes;
    PutNumber(bytes, static_cast<std::make_unsigned_t<T>>(value), sizeof(T));
    return bytes;
  }
  void StartRecord(FuzzInput& in);
  void SaveBstr(FuzzInput& in);
  void SaveDate(Op op, FuzzInput& in);
  void GetWriteBuf();
  void NullPointer(std::uint8_t which);
  void HostAction(Op op, FuzzInput& in);

  ISTSLV3* tslv_;
  Host& host_;
  CallsModel& model_;
  ReadChecks checks_;
};

void CallsRun::CheckHost(const char* after, bool released) {
  if (!released) checks_.CheckUnread(after);
  if (host_.block != nullptr) {
    const SIZE_T size = GlobalSize(host_.block);
    const BYTE* bytes = host_.Lock();
    const bool same = size == model_.block.size() &&
                      std::equal(model_.block.bytes().begin(), model_.block.bytes().end(), bytes);
    if (!same) {
      PrintHex("the model's block", model_.block.bytes());
      PrintHex("the host's block", {bytes, static_cast<std::size_t>(size)});
    }
    host_.Unlock();
    FUZZ_CHECK(same, "after " << after << " the host's block differs from the model's");
  }
  StreamBytes& stream = host_.stream.stream();
  const bool same = stream.bytes() == model_.host_stream.bytes();
  if (!same) {
    PrintHex("the model's stream", model_.host_stream.bytes());
    PrintHex("the host's stream", stream.bytes());
  }
  FUZZ_CHECK(same, "after " << after << " the host's stream differs from the model's");
  FUZZ_CHECK(stream.position() == model_.host_stream.position(),
             "after " << after << " the host's stream is at " << stream.position()
                      << ", the model's at " << model_.host_stream.position());
  // The model makes the same Reads and Writes, so a fault waits as long in both.
  FUZZ_CHECK(stream.plan().countdown == model_.host_stream.plan().countdown,
             "after " << after << " the host's stream met another number of Reads or Writes"
                      << " than the model's");
  const LONG held = !released && model_.main() == CallsModel::Main::kHostStream ? 1 : 0;
  FUZZ_CHECK(host_.stream.refs() == held, "after " << after << " the instance holds "
                                                   << host_.stream.refs()
                                                   << " references to the host's stream");
}

void CallsRun::StartRecord(FuzzInput& in) {
  const std::uint8_t flags = in.Byte();
  const auto type = static_cast<USHORT>(flags & 2 ? in.Number(2) : flags >> 2);
  const auto schema = static_cast<USHORT>(flags & 1 ? kModelDefaultSchema : in.Number(2));
  Expect("startRecord", tslv_->startRecord(type, schema), S_OK);
  model_.Start(type, schema);
}

void CallsRun::SaveBstr(FuzzInput& in) {
  std::u16string units;
  BSTR text = DrawBstr(in, &units);  // a null BSTR and an empty one both write nothing
  const HRESULT hr = tslv_->saveBSTR(text);
  SysFreeString(text);
  Bytes bytes = ModelUtf8(units);
  if (!units.empty()) bytes.push_back(0);
  Save("saveBSTR", hr, bytes);
}

void CallsRun::SaveDate(Op op, FuzzInput& in) {
  // A moment of the years a DATE holds, or any double.
  double date = 0;
  if (in.Byte() % 2 == 0) {
    const std::int64_t day = -657434 + static_cast<std::int64_t>(in.Number(4) % 3615900);
    date = static_cast<double>(
        DateOfSeconds(day * 86400 + static_cast<std::int64_t>(in.Number(3) % 86400)));
  } else {
    const std::uint64_t bits = in.Number(8);
    std::memcpy(&date, &bits, sizeof date);
  }
  bool tie = false;
  const std::optional<Moment> moment = MomentOfDate(date, &tie);
  if (tie) return;  // the rounding of the second cannot be told
  const HRESULT hr = op == kSaveDate   ? tslv_->saveDate(date)
                     : op == kSaveTime ? tslv_->saveTime(date)
                                       : tslv_->saveDateTime(date);
  if (!moment) {
    // Refused by the conversion: nothing may reach the wire.
    Expect("saving a refused DATE", hr, E_INVALIDARG);
    return;
  }
  Bytes bytes;
  if (op != kSaveTime) {
    PutNumber(bytes, static_cast<std::uint64_t>(DayNumberOfFields(FieldsOfDateDay(moment->day))),
              4);
  }
  if (op != kSaveDate) PutNumber(bytes, static_cast<std::uint64_t>(moment->second), 4);
  Save("a date save", hr, bytes);
}

void CallsRun::GetWriteBuf() {
  BYTE* buffer = reinterpret_cast<BYTE*>(this);  // replaced where the call gets that far
  ULONG count = 0xEEEE;
  const HRESULT hr = tslv_->getWriteBuf(&buffer, &count);
  Bytes expected;
  const HRESULT model_hr = model_.WriteBuf(&expected);
  // Without a main stream nothing is touched; else the count is 0 unless the copy is whole.
  const ULONG model_count = model_hr == E_UNEXPECTED ? 0xEEEE
                            : SUCCEEDED(model_hr)    ? static_cast<ULONG>(expected.size())
                                                     : 0;
  const bool same = hr == model_hr && count == model_count &&
                    (FAILED(hr) || Bytes(buffer, buffer + count) == expected);
  if (!same && SUCCEEDED(hr)) {
    PrintHex("the model's buffer", expected);
    PrintHex("getWriteBuf gave", {buffer, count});
  }
  if (buffer != reinterpret_cast<BYTE*>(this)) CoTaskMemFree(buffer);
  FUZZ_CHECK(same, "getWriteBuf gave " << Hex(hr) << " and " << count << " bytes, the model "
                                       << Hex(model_hr) << " and " << model_count);
}

// Every test of an argument comes first: the call fails and changes nothing.
void CallsRun::NullPointer(std::uint8_t which) {
  struct Case {
    const char* name;
    HRESULT expected;
    HRESULT (*call)(ISTSLV3*);
  };
  static const Case kCases[] = {
      {"loadHeader(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->loadHeader(nullptr, &e);
       }},
      {"loadHeader(hdr, null)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         TSLVHeaderDataTag h;
         return t->loadHeader(&h, nullptr);
       }},
      {"readHeader(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->readHeader(nullptr, &e);
       }},
      {"loadLong(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->loadLong(nullptr, &e);
       }},
      {"loadDouble(value, null)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         DOUBLE d;
         return t->loadDouble(&d, nullptr);
       }},
      {"load16_32(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->load16_32(nullptr, &e);
       }},
      {"loadTwipPoint(x, null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         LONG x;
         VARIANT_BOOL e;
         return t->loadTwipPoint(&x, nullptr, &e);
       }},
      {"loadTwipRect(.., null, end)", E_POINTER,
       [](ISTSLV3* t) {
         LONG a;
         VARIANT_BOOL e;
         return t->loadTwipRect(&a, &a, &a, nullptr, &e);
       }},
      {"loadDate(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->loadDate(nullptr, &e);
       }},
      {"loadBSTR(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->loadBSTR(nullptr, &e);
       }},
      {"loadBSTR(text, null)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         BSTR text = reinterpret_cast<BSTR>(t);
         const HRESULT hr = t->loadBSTR(&text, nullptr);
         return text == nullptr ? hr : S_FALSE;  // the text is set to null first
       }},
      {"loadString(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->loadString(nullptr, &e);
       }},
      {"load(null, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->load(nullptr, &e);
       }},
      {"loadBlock(null, 4, end)", E_UNEXPECTED,
       [](ISTSLV3* t) {
         VARIANT_BOOL e;
         return t->loadBlock(nullptr, 4, &e);
       }},
      {"Size(null)", E_POINTER, [](ISTSLV3* t) { return t->Size(nullptr); }},
      {"UnreadBytesForCurRec(null)", E_POINTER,
       [](ISTSLV3* t) { return t->UnreadBytesForCurRec(nullptr); }},
      {"getWriteBuf(null, count)", E_POINTER,
       [](ISTSLV3* t) {
         ULONG n;
         return t->getWriteBuf(nullptr, &n);
       }},
      {"getWriteBuf(buffer, null)", E_POINTER,
       [](ISTSLV3* t) {
         BYTE* b;
         return t->getWriteBuf(&b, nullptr);
       }},
      {"initRead(null, 4)", E_POINTER, [](ISTSLV3* t) { return t->initRead(nullptr, 4); }},
      {"initRead2(null, 4)", E_POINTER, [](ISTSLV3* t) { return t->initRead2(nullptr, 4); }},
      {"init(null)", E_POINTER, [](ISTSLV3* t) { return t->init(nullptr); }},
      {"saveBlock(null, 4)", E_POINTER, [](ISTSLV3* t) { return t->saveBlock(nullptr, 4); }},
  };
  const Case& c = kCases[which % (sizeof kCases / sizeof kCases[0])];
  Expect(c.name, c.call(tslv_), c.expected);
}

void CallsRun::HostAction(Op op, FuzzInput& in) {
  StreamBytes& stream = host_.stream.stream();
  switch (op) {
    case kHostNewBlock: {
      const std::uint8_t flags = in.Byte();
      const SIZE_T asked = std::max<SIZE_T>(in.Byte(), 1);
      const std::uint8_t fill = in.Byte();
      // Not while the instance reads it.
      if (model_.main() == CallsModel::Main::kBlock) return;
      if (host_.block != nullptr) GlobalFree(host_.block);
      host_.fixed = (flags & 1) != 0;
      host_.block = GlobalAlloc(host_.fixed ? GMEM_FIXED : GMEM_MOVEABLE, asked);
      FUZZ_CHECK(host_.block != nullptr, "no block of " << asked << " bytes");
      // The block may be larger than asked for; all of it is the data.
      const SIZE_T size = GlobalSize(host_.block);
      std::memset(host_.Lock(), fill, size);
      host_.Unlock();
      model_.block = StreamBytes(Bytes(size, fill), Growth::kFixedSize);
      return;
    }
    case kHostWritesBlock: {
      const std::size_t at = in.Byte();
      const auto bytes = in.Bytes(in.Byte());
      if (host_.block == nullptr || at >= model_.block.size()) return;
      const std::size_t n = std::min<std::size_t>(bytes.size(), model_.block.size() - at);
      std::memcpy(host_.Lock() + at, bytes.data(), n);
      host_.Unlock();
      std::copy_n(bytes.begin(), n, model_.block.bytes().begin() + static_cast<std::ptrdiff_t>(at));
      return;
    }
    case kHostWritesStream: {
      const auto at = std::min<std::size_t>(in.Number(2), stream.bytes().size());
      const auto bytes = in.Bytes(in.Byte());
      if (at + bytes.size() > kMostStreamBytes) return;
      for (Bytes* held : {&stream.bytes(), &model_.host_stream.bytes()}) {
        if (held->size() < at + bytes.size()) held->resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), held->begin() + static_cast<std::ptrdiff_t>(at));
      }
      return;
    }
    case kHostMovesStream: {
      const std::uint64_t to = in.Number(2);
      stream.set_position(to);
      model_.host_stream.set_position(to);
      return;
    }
    default: {
      // Which call meets the fault, of which kind, and how many bytes it moves.
      const std::uint8_t what = in.Byte();
      FaultPlan plan;
      plan.on_write = op == kHostSinkFault || (what & 0x80) != 0;
      plan.countdown = 1 + (what >> 4 & 7);
      plan.fault = static_cast<Fault>(1 + (what & 0x0F) % kFaultKinds);
      plan.amount = in.Byte();
      if (op == kHostSinkFault) {
        host_.sink.stream().plan() = plan;
      } else {
        stream.plan() = plan;
        model_.host_stream.plan() = plan;
      }
      return;
    }
  }
}

void CallsRun::Call(Op op, FuzzInput& in) {
  using Rule = ReadChecks::Rule;
  switch (op) {
    case kLoadHeader:
      return checks_.LoadHeader();
    case kReadHeader:
      return checks_.ReadHeader();
    case kLoadByte:
      return checks_.Fixed("loadByte", &ISTSLV3::loadByte);
    case kLoadChar:
      return checks_.Fixed("loadChar", &ISTSLV3::loadChar);
    case kLoadSChar:
      return checks_.Fixed("loadSChar", &ISTSLV3::loadSChar);
    case kLoadShort:
      return checks_.Fixed("loadShort", &ISTSLV3::loadShort);
    case kLoadUShort:
      return checks_.Fixed("loadUShort", &ISTSLV3::loadUShort);
    case kLoadLong:
      return checks_.Fixed("loadLong", &ISTSLV3::loadLong);
    case kLoadULong:
      return checks_.Fixed("loadULong", &ISTSLV3::loadULong, Rule::kFailureIsFail);
    case kLoadDouble:
      return checks_.Fixed("loadDouble", &ISTSLV3::loadDouble, Rule::kPassesSuccess);
    case kLoadFloat:
      return checks_.Float();
    case kLoad8_16:
    case kLoad16_32:
    case kLoadEnum:
    case kLoadTwip:
      return checks_.Compact(op == kLoad16_32 || op == kLoadTwip,
                             op == kLoadEnum || op == kLoadTwip);
    case kLoadTwipPoint:
      return checks_.TwipValues(ReadChecks::Twips::kPoint);
    case kLoadTwipSize:
      return checks_.TwipValues(ReadChecks::Twips::kSize);
    case kLoadTwipRect:
      return checks_.TwipValues(ReadChecks::Twips::kRect);
    case kLoadDate:
      return checks_.DateLoad(ReadChecks::DatePart::kDate);
    case kLoadTime:
      return checks_.DateLoad(ReadChecks::DatePart::kTime);
    case kLoadDateTime:
      return checks_.DateLoad(ReadChecks::DatePart::kDateTime);
    case kLoadBSTR:
      return checks_.Bstr();
    case kLoadString:
      return checks_.String(host_.sink);
    case kLoad: {
      return checks_.Variant(kVariantTags[in.Byte() % kVariantTagCount]);
    }
    case kLoadBlock:
      return checks_.Block(in.Byte());
    case kSeek:
      return checks_.Seek(static_cast<std::int16_t>(in.Number(2)));
    case kReset:
      return checks_.Reset();
    case kSize:
      return checks_.Size();
    case kUnreadBytes:
      return;  // checked after every call
    case kGetWriteBuf:
      return GetWriteBuf();
    case kStartRecord:
      return StartRecord(in);
    case kEndRecord: {
      if (model_.EndLeftOut()) return;
      const HRESULT hr = tslv_->endRecord();
      return Expect("endRecord", hr, model_.End());
    }
    case kSaveByte:
    case kSaveChar: {
      const BYTE value = in.Byte();
      return Save("saveByte/Char",
                  op == kSaveByte ? tslv_->saveByte(value) : tslv_->saveChar(value), {value});
    }
    case kSaveSChar: {
      const auto value = static_cast<CHAR>(in.Byte());
      return Save("saveSChar", tslv_->saveSChar(value), {static_cast<std::uint8_t>(value)});
    }
    case kSaveShort: {
      const auto value = static_cast<SHORT>(in.Number(2));
      return Save("saveShort", tslv_->saveShort(value), Number(value));
    }
    case kSaveUShort: {
      const auto value = static_cast<USHORT>(in.Number(2));
      return Save("saveUShort", tslv_->saveUShort(value), Number(value));
    }
    case kSaveLong: {
      const auto value = static_cast<LONG>(in.Number(4));
      return Save("saveLong", tslv_->saveLong(value), Number(value));
    }
    case kSaveULong: {
      const auto value = static_cast<ULONG>(in.Number(4));
      return Save("saveULong", tslv_->saveULong(value), Number(value));
    }
    case kSaveDouble: {
      const std::uint64_t bits = in.Number(8);
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return Save("saveDouble", tslv_->saveDouble(value), Number(bits));
    }
    case kSave16_8:
    case kSaveEnum: {
      const auto value = static_cast<INT>(op == kSave16_8 ? static_cast<SHORT>(in.Number(2))
                                                          : static_cast<INT>(in.Number(4)));
      // Only the low 16 bits of an enumeration value travel, as a signed number.
      const auto low = static_cast<SHORT>(static_cast<USHORT>(static_cast<unsigned>(value)));
      Bytes bytes;
      PutCompact16(bytes, low);
      return Save("save16_8/Enum", op == kSave16_8 ? tslv_->save16_8(low) : tslv_->saveEnum(value),
                  bytes);
    }
    case kSave32_16:
    case kSaveTwip: {
      const auto value = static_cast<LONG>(in.Number(4));
      Bytes bytes;
      PutCompact32(bytes, value);
      return Save("save32_16/Twip",
                  op == kSave32_16 ? tslv_->save32_16(value) : tslv_->saveTwip(value), bytes);
    }
    case kSaveTwipPoint:
    case kSaveTwipSize: {
      const auto x = static_cast<LONG>(in.Number(4));
      const auto y = static_cast<LONG>(in.Number(4));
      Bytes bytes;
      PutCompact32(bytes, x);
      PutCompact32(bytes, y);
      return Save("saveTwipPoint/Size",
                  op == kSaveTwipPoint ? tslv_->saveTwipPoint(x, y) : tslv_->saveTwipSize(x, y),
                  bytes);
    }
    case kSaveTwipRect: {
      LONG edge[4];  // top, bottom, left, right
      for (LONG& e : edge) e = static_cast<LONG>(in.Number(4));
      Bytes bytes;
      for (int i : {2, 0, 3, 1}) PutCompact32(bytes, edge[i]);  // left, top, right, bottom
      return Save("saveTwipRect", tslv_->saveTwipRect(edge[0], edge[1], edge[2], edge[3]), bytes);
    }
    case kSaveBSTR:
      return SaveBstr(in);
    case kSaveDate:
    case kSaveTime:
    case kSaveDateTime:
      return SaveDate(op, in);
    case kSaveBlock:
    case kSaveRun: {
      Bytes bytes;
      if (op == kSaveBlock) {
        const auto block = in.Bytes(in.Byte());
        bytes.assign(block.begin(), block.end());
      } else {
        // Up to 1 KiB of one byte: records with a two-byte length.
        const auto count = static_cast<std::size_t>(in.Number(2) % 1024);
        bytes.assign(count, in.Byte());
      }
      BYTE none = 0;  // a block of no bytes still needs a pointer
      return Save(
          "saveBlock",
          tslv_->saveBlock(bytes.empty() ? &none : bytes.data(), static_cast<ULONG>(bytes.size())),
          bytes);
    }
    case kInitWrite:
      // The count and the string-length flag stay as they are.
      Expect("initWrite", tslv_->initWrite(), S_OK);
      model_.own = StreamBytes({}, Growth::kGrows);
      model_.Use(CallsModel::Main::kOwn);
      model_.Renew();
      return;
    case kInitRead: {
      const auto data = in.Bytes(in.Byte());
      Bytes copy(data.begin(), data.end());
      BYTE none = 0;
      Expect("initRead",
             tslv_->initRead(copy.empty() ? &none : copy.data(), static_cast<ULONG>(copy.size())),
             S_OK);
      copy.assign(copy.size(), 0xCC);  // the host may reuse its buffer at once
      model_.own = StreamBytes(Bytes(data.begin(), data.end()), Growth::kGrows);
      model_.Open(CallsModel::Main::kOwn);
      return;
    }
    case kInitRead2: {
      const ULONG length = in.Byte();  // not used: the data is the whole block
      if (host_.block == nullptr) return;
      Expect("initRead2", tslv_->initRead2(reinterpret_cast<BYTE*>(host_.block), length), S_OK);
      model_.Open(CallsModel::Main::kBlock);
      return;
    }
    case kInit:
      Expect("init", tslv_->init(&host_.stream), S_OK);
      model_.Open(CallsModel::Main::kHostStream);
      return;
    case kClose:
      Expect("close", tslv_->close(), S_OK);
      model_.Use(CallsModel::Main::kNone);
      return;
    case kNullPointer:
      return NullPointer(in.Byte());
    default:
      return HostAction(op, in);
  }
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  Host host;
  CallsModel model;
  {
    Instance tslv;
    CallsRun run(tslv.get(), host, model);
    for (int call = 0; call < kMostCalls && !in.empty(); ++call) {
      const auto op = static_cast<Op>(in.Byte() % kOps);
      run.Call(op, in);
      run.CheckHost(OpName(op).c_str());
    }
  }
  // Released: what was written stays the host's.
  CallsRun(nullptr, host, model).CheckHost("the release", true);
  return 0;
}
