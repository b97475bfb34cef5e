// A host's stream that writes down every call made on it, with what was
// asked and what it gave, so that a test can compare the whole sequence.
#ifndef TSLV_TESTS_RECORDING_STREAM_H_
#define TSLV_TESTS_RECORDING_STREAM_H_

#include <string>
#include <vector>

#include "test_stream.h"

class RecordingStream : public TestStream {
 public:
  using TestStream::TestStream;

  // "Read 4:4" (asked, delivered), "Write 2:2", "Seek -3 cur", "Seek 0 set",
  // "Stat", "CopyTo 5".
  std::vector<std::string> calls;

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    ULONG got = 0;
    HRESULT hr = TestStream::Read(pv, cb, &got);
    if (pcbRead) *pcbRead = got;
    calls.push_back("Read " + std::to_string(cb) + ":" + std::to_string(got));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    ULONG put = 0;
    HRESULT hr = TestStream::Write(pv, cb, &put);
    if (pcbWritten) *pcbWritten = put;
    calls.push_back("Write " + std::to_string(cb) + ":" + std::to_string(put));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    static const char* const kOrigins[] = {"set", "cur", "end"};
    calls.push_back("Seek " + std::to_string(move.QuadPart) + " " +
                    (origin < 3 ? kOrigins[origin] : "?") + (pos ? " ?" : ""));
    return TestStream::Seek(move, origin, pos);
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override {
    calls.push_back("Stat");
    return TestStream::Stat(stat, flag);
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    calls.push_back("CopyTo " + std::to_string(cb.QuadPart));
    return TestStream::CopyTo(to, cb, pcbRead, pcbWritten);
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    calls.push_back("SetSize " + std::to_string(size.QuadPart));
    return TestStream::SetSize(size);
  }
};

#endif  // TSLV_TESTS_RECORDING_STREAM_H_
