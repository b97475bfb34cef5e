// The reader: any bytes, opened by initRead, initRead2 or init, walked by
// any sequence of loads, header reads, block reads, seeks, resets and
// variant loads. The model of the reader (fuzz/reader_model.h) over the
// same bytes says what each call must give: its result, end flag and
// values, and the unread count after it. Every BSTR and VARIANT handed out
// is freed.
//
// Input: a mode byte, the number n of calls, n call bytes, then the data.
#include <cstdint>
#include <cstring>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

#include "fuzz/fuzz_check.h"
#include "fuzz/host_values.h"
#include "fuzz/instance.h"
#include "fuzz/reader_model.h"
#include "fuzz/stream_model.h"
#include "fuzz/wire_model.h"

namespace tslv::fuzz {
namespace {

void Call(ReadChecks& checks, HostStream& sink, std::uint8_t op) {
  const int param = op >> 5;
  switch (op & 0x1F) {
    case 0:
    case 31:
      return checks.LoadHeader();
    case 1:
      return checks.ReadHeader();
    case 2:
      return checks.Fixed("loadByte", &ISTSLV3::loadByte);
    case 3:
      return checks.Fixed("loadChar", &ISTSLV3::loadChar);
    case 4:
      return checks.Fixed("loadSChar", &ISTSLV3::loadSChar);
    case 5:
      return checks.Fixed("loadShort", &ISTSLV3::loadShort);
    case 6:
      return checks.Fixed("loadUShort", &ISTSLV3::loadUShort);
    case 7:
      return checks.Fixed("loadLong", &ISTSLV3::loadLong);
    case 8:
      return checks.Fixed("loadULong", &ISTSLV3::loadULong, ReadChecks::Rule::kFailureIsFail);
    case 9:
      return checks.Fixed("loadDouble", &ISTSLV3::loadDouble, ReadChecks::Rule::kPassesSuccess);
    case 10:
      return checks.Float();
    case 11:
      return checks.Compact(false, false);
    case 12:
      return checks.Compact(true, false);
    case 13:
      return checks.Compact(false, true);
    case 14:
      return checks.Compact(true, true);
    case 15:
      return checks.TwipValues(ReadChecks::Twips::kPoint);
    case 16:
      return checks.TwipValues(ReadChecks::Twips::kSize);
    case 17:
      return checks.TwipValues(ReadChecks::Twips::kRect);
    case 18:
      return checks.DateLoad(ReadChecks::DatePart::kDate);
    case 19:
      return checks.DateLoad(ReadChecks::DatePart::kTime);
    case 20:
      return checks.DateLoad(ReadChecks::DatePart::kDateTime);
    case 21:
      return checks.Bstr();
    case 22:
      return checks.String(sink);
    case 23:
    case 30: {
      const int which = param + ((op & 0x1F) == 30 ? 8 : 0);
      return checks.Variant(kVariantTags[which % kVariantTagCount]);
    }
    case 24: {
      static const ULONG kSizes[] = {1, 2, 3, 4, 7, 16, 64, 300};
      return checks.Block(kSizes[param]);
    }
    case 25: {
      static const LONG kMoves[] = {-6, -3, -1, 0, 1, 2, 5, 1000};
      return checks.Seek(kMoves[param]);
    }
    case 26:
      return checks.Reset();
    case 27:
      return checks.Size();
    default:
      return checks.Fixed("loadUShort", &ISTSLV3::loadUShort);
  }
}

// Where the data lives while it is read: the host's block or stream stays
// until the instance is gone.
struct OpenData {
  HGLOBAL block = nullptr;
  ComPtr<IStream> stream;
  ~OpenData() {
    if (stream) {
      const ULONG left = stream.detach()->Release();
      FUZZ_CHECK(left == 0, "the instance keeps " << left << " references to the host's stream");
    }
    if (block != nullptr) GlobalFree(block);
  }
};

HGLOBAL BlockOf(std::span<const std::uint8_t> data, UINT flags) {
  HGLOBAL block = GlobalAlloc(flags, data.size());
  FUZZ_CHECK(block != nullptr, "no block");
  // Empty data has nothing to copy, and its pointer may be null, which memcpy must not be given.
  if (!data.empty()) {
    void* bytes = GlobalLock(block);
    std::memcpy(bytes, data.data(), data.size());
    GlobalUnlock(block);
  }
  return block;
}

HRESULT Open(ISTSLV3* tslv, std::uint8_t mode, std::span<const std::uint8_t> data, OpenData* held) {
  switch (mode % 3) {
    case 0: {
      Bytes copy(data.begin(), data.end());
      return tslv->initRead(copy.empty() ? reinterpret_cast<BYTE*>(&mode) : copy.data(),
                            static_cast<ULONG>(copy.size()));
    }
    case 1:
      if (held->block == nullptr)
        held->block = BlockOf(data, mode & 4 ? GMEM_FIXED : GMEM_MOVEABLE);
      return tslv->initRead2(reinterpret_cast<BYTE*>(held->block), 0);
    default:
      if (!held->stream) {
        FUZZ_CHECK(
            CreateStreamOnHGlobal(BlockOf(data, GMEM_MOVEABLE), TRUE, held->stream.put()) == S_OK,
            "no stream");
      }
      return tslv->init(held->stream.get());
  }
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::span<const std::uint8_t> calls = in.Bytes(in.Byte());
  const std::span<const std::uint8_t> bytes = in.Rest();
  OpenData held;
  Instance tslv;
  HRESULT hr = Open(tslv.get(), mode, bytes, &held);
  FUZZ_CHECK(hr == S_OK, "opening the data gave " << Hex(hr));
  // The data as the model reads it; nothing writes to it.
  StreamBytes stream(Bytes(bytes.begin(), bytes.end()), Growth::kFixedSize);
  ReaderModel model;
  model.stream = &stream;
  ReadChecks checks(tslv.get(), model);
  HostStream sink;
  for (std::uint8_t call : calls) {
    if ((call & 0x1F) == 29) {
      // Opened again: the position and the count start over, the string
      // form stays as the last header left it.
      hr = Open(tslv.get(), mode, bytes, &held);
      FUZZ_CHECK(hr == S_OK, "opening the data again gave " << Hex(hr));
      model.Restart();
    } else if ((call & 0x1F) != 28) {
      Call(checks, sink, call);
    }
    checks.CheckUnread("the call");
  }
  return 0;
}
