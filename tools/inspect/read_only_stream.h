// What the tool's read-only streams share: a seek pointer anywhere from 0
// to the largest position, and Stat; each stream gives its reads and its
// size. The base refuses every change as a file opened for reading does.
#ifndef TSLV_TOOLS_INSPECT_READ_ONLY_STREAM_H_
#define TSLV_TOOLS_INSPECT_READ_ONLY_STREAM_H_

#include <cstdint>

#include <tslv/stream_base.h>
#include <tslv/tslv.h>

namespace tslv::inspect {

// The largest position a stream's seek pointer may take.
inline constexpr std::uint64_t kLastPosition = 0x7FFFFFFFFFFFFFFF;

class ReadOnlyStream : public StreamBase<StreamLifetime::kReferences, StreamAnswers::kFile> {
 public:
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD) override;

 protected:
  ReadOnlyStream() = default;

  // The stream's size, for a seek from the end and for Stat.
  virtual HRESULT Size(std::uint64_t* size) = 0;

  std::uint64_t position_ = 0;
};

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_READ_ONLY_STREAM_H_
