// What the dump reads: a stretch of a stream that ends where its record
// ends, a pipe spooled as it arrives, and a file through the file stream,
// each giving the same dump as the bytes in memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/inspect/area_stream.h"
#include "tools/inspect/component.h"
#include "tools/inspect/dump.h"
#include "tools/inspect/hex.h"
#include "tools/inspect/spool_stream.h"
#include "tools/inspect/text.h"

namespace tslv::inspect {
namespace {

using Bytes = std::vector<std::uint8_t>;

// IStream::Seek takes its distance as a LARGE_INTEGER, which a plain number does not convert to.
LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset;
  offset.QuadPart = value;
  return offset;
}

// Records enough to pass several chunks of a pipe.
Bytes SomeRecords() {
  ComPtr<ISTSLV3> writer = CreateComponent();
  writer->initWrite();
  // Block sizes run unevenly from 0 to below 1000: record 28 has 28 * 37 % 1000 = 36 bytes.
  // Together they come to about 150,000 bytes.
  for (int i = 0; i < 300; ++i) {
    writer->startRecord(static_cast<USHORT>(i % 7), 1360);
    std::vector<BYTE> block(static_cast<std::size_t>(i * 37 % 1000), static_cast<BYTE>(i));
    // Only record 0 has an empty block; it is written as a header with no value.
    if (!block.empty()) writer->saveBlock(block.data(), static_cast<ULONG>(block.size()));
    writer->endRecord();
  }
  writer->startRecord(9, 1360);
  writer->saveLong(7);  // and then the data is cut inside it
  writer->endRecord();
  Bytes bytes = WriteBuffer(writer.get());
  // The long takes four bytes, so its header now promises one more than is left. This is the one
  // problem the dumps below must count.
  bytes.pop_back();
  return bytes;
}

std::string DumpOf(IStream* stream, std::size_t* problems) {
  DumpOptions options;
  std::ostringstream out;
  *problems = Dump(stream, options, out);
  return out.str();
}

std::string DumpOf(const Bytes& bytes, std::size_t* problems) {
  DumpOptions options;
  std::ostringstream out;
  *problems = DumpBytes(bytes, options, out);
  return out.str();
}

// The stretch is bytes 2 to 4 of eight, and positions and sizes are counted within it, not in the
// stream beneath.
TEST(AreaStreamTest, ReadsEndAtTheEndOfTheStretch) {
  ComPtr<IStream> data = StreamOver(*ParseHex("00 01 02 03 04 05 06 07"));
  ComPtr<IStream> area = MakeAreaStream(data.get(), 2, 3);
  BYTE bytes[8] = {};
  ULONG read = 0;
  EXPECT_EQ(area->Read(bytes, 8, &read), S_OK);  // as a memory stream says it
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(Hex(std::span(bytes, 3)), "02 03 04");
  // At the end a read still succeeds and gives 0 bytes, so a caller must look at the count and not
  // at the result code.
  EXPECT_EQ(area->Read(bytes, 8, &read), S_OK);
  EXPECT_EQ(read, 0u);
  ULARGE_INTEGER position{};
  // One back from the end of three bytes is position 2.
  EXPECT_EQ(area->Seek(Offset(-1), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 2u);
  // From position 2 this would land at -1. The stream beneath does have a byte there, but the seek
  // must not leave the stretch.
  EXPECT_EQ(area->Seek(Offset(-3), STREAM_SEEK_CUR, &position), STG_E_SEEKERROR);
  STATSTG stat{};
  EXPECT_EQ(area->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 3u);
  EXPECT_EQ(area->Write(bytes, 1, nullptr), STG_E_ACCESSDENIED);

  // With `kToTheEnd` the length comes from the stream beneath: 8 - 6 = 2 bytes.
  ComPtr<IStream> rest = MakeAreaStream(data.get(), 6, kToTheEnd);
  EXPECT_EQ(rest->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 2u);
  EXPECT_EQ(rest->Read(bytes, 8, &read), S_OK);
  EXPECT_EQ(read, 2u);
}

TEST(SpoolStreamTest, APipeDumpsAsTheBytesDo) {
  const Bytes data = SomeRecords();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The feeder needs its own thread: the data is more than a Linux pipe holds by default, so
  // writing it all before reading would block for ever.
  std::thread feeder([&] {
    // In small, uneven pieces, as a pipe may deliver them.
    for (std::size_t at = 0; at < data.size();) {
      // The pieces start at 1, 2 and 4 bytes and never pass 4093, so headers and values get split
      // at odd places.
      const std::size_t piece = std::min<std::size_t>(data.size() - at, 1 + at % 4093);
      ASSERT_EQ(write(ends[1], data.data() + at, piece), static_cast<ssize_t>(piece));
      at += piece;
    }
    // Closing the write end is what tells the reader that the data is over.
    close(ends[1]);
  });
  ComPtr<IStream> spool;
  ASSERT_EQ(MakeSpoolStream(ends[0], &spool), S_OK);
  std::size_t from_pipe = 0, from_memory = 0;
  const std::string piped = DumpOf(spool.get(), &from_pipe);
  // Joined only after the dump, which has to drain the pipe before the feeder can finish.
  feeder.join();
  close(ends[0]);
  EXPECT_EQ(piped, DumpOf(data, &from_memory));
  EXPECT_EQ(from_pipe, 1u);  // the cut at the end
  EXPECT_EQ(from_memory, 1u);
}

TEST(FileStreamDumpTest, AFileDumpsAsTheBytesDo) {
  const Bytes data = SomeRecords();
  // The process id keeps runs at the same time from sharing a file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tslv-inspect-" + std::to_string(getpid()) + ".tslv");
  {
    // The inner scope closes the file, so that all bytes are written out before it is opened for
    // reading.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
  }
  ComPtr<IStream> file;
  ASSERT_EQ(SHCreateStreamOnFileEx(Utf16FromUtf8(path.string()).c_str(), STGM_READ,
                                   FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, file.put()),
            S_OK);
  std::size_t from_file = 0, from_memory = 0;
  EXPECT_EQ(DumpOf(file.get(), &from_file), DumpOf(data, &from_memory));
  EXPECT_EQ(from_file, from_memory);
  // The stream lets go of the file before the file is removed.
  file.reset();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tslv::inspect
