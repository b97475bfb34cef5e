// The ways a host's bytes reach the component for reading, for tables of
// reads to run over each: initRead's copy, initRead2 over the host's own
// block, init over the host's stream, and init over a stream that delivers
// a few bytes per Read. By the stream's contract a Read that delivers fewer
// bytes than it asked for is the end of the data, so over the last kind a
// row's results depend on the pieces wherever a Read asks for more than a
// piece; Delivered tells what each Read gets.
#ifndef TSLV_TESTS_WAYS_IN_H_
#define TSLV_TESTS_WAYS_IN_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <tslv/stream_base.h>
#include <tslv/tslv.h>

#include "component_fixture.h"

enum class WayInCall { kInitRead, kInitRead2, kInit };

struct WayIn {
  const char* name;
  WayInCall call;
  ULONG piece;  // over init: the most bytes one Read delivers; 0, all it asks for
};
inline void PrintTo(const WayIn& way, std::ostream* os) { *os << way.name; }

inline constexpr WayIn kWaysIn[] = {
    {"InitRead", WayInCall::kInitRead, 0},  {"InitRead2", WayInCall::kInitRead2, 0},
    {"HostStream", WayInCall::kInit, 0},    {"OneBytePieces", WayInCall::kInit, 1},
    {"Pieces2", WayInCall::kInit, 2},       {"Pieces3", WayInCall::kInit, 3},
    {"Pieces5", WayInCall::kInit, 5},       {"Pieces7", WayInCall::kInit, 7},
    {"Pieces13", WayInCall::kInit, 13},     {"Pieces32", WayInCall::kInit, 32},
    {"Pieces1024", WayInCall::kInit, 1024},
};

// What one Read of `asked` bytes gets over the way where the data holds
// `left` more bytes.
inline ULONG Delivered(const WayIn& way, ULONG asked, std::size_t left) {
  const auto n = static_cast<ULONG>(std::min<std::size_t>(asked, left));
  return way.piece == 0 ? n : std::min(n, way.piece);
}

// True where that Read gets less over the way than the data holds for it.
inline bool CutByPieces(const WayIn& way, ULONG asked, std::size_t left) {
  return Delivered(way, asked, left) < std::min<std::size_t>(asked, left);
}

// Names a case by its row and its way in: LongOneByte_OneBytePieces.
template <typename Row>
std::string RowAndWay(const ::testing::TestParamInfo<std::tuple<Row, WayIn>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// A host's stream over bytes that delivers at most `piece` bytes per Read
// (0: all it is asked for), each time with S_OK. It moves and tells its size
// as a memory stream does, and takes no writes (the base refuses them). The test owns it; the count
// of references shows the component's balance.
class PieceStream final : public tslv::StreamBase<tslv::StreamLifetime::kOwnerCounts> {
 public:
  PieceStream(std::vector<BYTE> bytes, ULONG piece) : bytes_(std::move(bytes)), piece_(piece) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(cb, left));
    if (piece_ != 0) n = std::min(n, piece_);
    if (n != 0) std::memcpy(pv, bytes_.data() + position_, n);
    position_ += n;
    if (pcbRead != nullptr) *pcbRead = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR) {
      base = static_cast<LONGLONG>(position_);
    } else if (origin == STREAM_SEEK_END) {
      base = static_cast<LONGLONG>(bytes_.size());
    } else if (origin != STREAM_SEEK_SET) {
      return STG_E_INVALIDFUNCTION;
    }
    if (move.QuadPart < -base) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (pos != nullptr) pos->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    StatOfSize(stat, bytes_.size());
    return S_OK;
  }

 private:
  const std::vector<BYTE> bytes_;
  const ULONG piece_;
  ULONGLONG position_ = 0;
};

// Opens bytes on an instance over one way in, once, and keeps what that way
// needs for as long as the instance reads: it is to outlive the instance's
// last reference. The host's block of initRead2 is freed then, and the
// host's stream of init must have been let go of by then.
class WayInData {
 public:
  WayInData() = default;
  WayInData(const WayInData&) = delete;
  WayInData& operator=(const WayInData&) = delete;
  ~WayInData() {
    if (stream_ != nullptr) {
      EXPECT_EQ(0, stream_->refs()) << "the host's stream is still held";
    }
    if (block_ != nullptr) {
      EXPECT_EQ(nullptr, GlobalFree(block_));
    }
  }

  HRESULT Open(ISTSLV3* tslv, const WayIn& way, const std::vector<BYTE>& bytes) {
    if (block_ != nullptr || stream_ != nullptr) {
      ADD_FAILURE() << "one way in for one instance's data";
      return E_UNEXPECTED;
    }
    const auto size = static_cast<ULONG>(bytes.size());
    switch (way.call) {
      case WayInCall::kInitRead: {
        std::vector<BYTE> copy = bytes;
        copy.push_back(0);  // a buffer there is, even for no bytes
        return tslv->initRead(copy.data(), size);
      }
      case WayInCall::kInitRead2: {
        // The data is the whole block: it must hold the bytes and no more.
        block_ = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block_ == nullptr) return E_OUTOFMEMORY;
        if (GlobalSize(block_) != size) {
          ADD_FAILURE() << "a block of " << size << " bytes has " << GlobalSize(block_);
          return E_FAIL;
        }
        if (size != 0) {
          std::memcpy(GlobalLock(block_), bytes.data(), size);
          GlobalUnlock(block_);
        }
        return tslv->initRead2(reinterpret_cast<BYTE*>(block_), size);
      }
      case WayInCall::kInit:
        stream_ = std::make_unique<PieceStream>(bytes, way.piece);
        return tslv->init(stream_.get());
    }
    return E_UNEXPECTED;
  }

 private:
  HGLOBAL block_ = nullptr;
  std::unique_ptr<PieceStream> stream_;
};

// Runs `read` on an instance of its own over initRead of `bytes`, which all
// arrive there. For a value that a conversion makes of the numbers read (a
// DATE): the conversion is the same on every way in, so over a way that
// cuts a Read the value is the one this gives for the bytes that arrived.
template <typename Read>
void ReadInMemory(const std::vector<BYTE>& bytes, Read read) {
  ISTSLV3* tslv = nullptr;
  ASSERT_EQ(S_OK, CreateComponent(&tslv));
  std::vector<BYTE> copy = bytes;
  copy.push_back(0);
  EXPECT_EQ(S_OK, tslv->initRead(copy.data(), static_cast<ULONG>(bytes.size())));
  read(tslv);
  EXPECT_EQ(0u, tslv->Release());
}

#endif  // TSLV_TESTS_WAYS_IN_H_
