// The stream over a file: how it opens and creates files, how it reads,
// writes and seeks, and the component reading and writing through it. The
// same cases run against the system's own file stream on Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

#include "component_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;
using WideString = std::basic_string<WCHAR>;

// Converts a path to the 16-bit string that SHCreateStreamOnFileEx takes. The return type is the
// same on both branches, so off Windows WCHAR has to be the character type of u16string.
WideString WidePath(const fs::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return path.u16string();
#endif
}

// LARGE_INTEGER is a union and takes no plain integer in a call. The value is signed because moves
// from the current position or the end may go backwards.
LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset;
  offset.QuadPart = value;
  return offset;
}

// Asks by a move of zero from the current position, which leaves the stream where it is. EXPECT is
// used because gtest's ASSERT macros only work in functions returning void.
ULONGLONG PositionOf(IStream* stream) {
  ULARGE_INTEGER position{};
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
  return position.QuadPart;
}

// Reads the file past the stream under test, so a test sees what really reached the disk. Close
// that stream first. A file that cannot be opened gives an empty vector, not an error.
Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The ofstream closes on return, so the bytes are in the file
// before a test opens it.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Each test works in a folder of its own, removed afterwards.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the fixture's address together keep tests that run side by side out of
    // each other's folders.
    folder_ = fs::temp_directory_path() / (std::string("tslv-file-stream-") + test->name() + "-" +
                                           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // A folder left by an earlier run would make create_directories return false, and the
    // assertion below would fail.
    fs::remove_all(folder_);
    ASSERT_TRUE(fs::create_directories(folder_));
  }
  void TearDown() override {
    stream_.reset();  // the file closes before its folder goes
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail a test that has passed.
    fs::remove_all(folder_, ignored);
  }

  fs::path File(const char* name) const { return folder_ / name; }

  // Returns the result unchecked, since several tests expect a refusal. The stream goes into the
  // fixture's pointer, where Close and TearDown find it. The temporary string from WidePath lives
  // until the call returns.
  HRESULT Open(const fs::path& path, DWORD mode, BOOL create = FALSE) {
    return SHCreateStreamOnFileEx(WidePath(path).c_str(), mode, FILE_ATTRIBUTE_NORMAL, create,
                                  nullptr, stream_.put());
  }

  // Drops the fixture's reference only. The file closes with the last one, so anything else that
  // holds the stream has to be released first.
  void Close() { stream_.reset(); }

  fs::path folder_;
  tslv::ComPtr<IStream> stream_;
};

TEST_F(FileStreamTest, OpensAndCreatesAsTheModeSays) {
  struct Case {
    const char* what;
    bool exists;
    DWORD mode;
    BOOL create;
    HRESULT result;
    std::size_t size_after;  // of the file, when it is there afterwards
  };
  // Win32 error codes wrapped as HRESULTs: 0x8007 in the upper half, the code in the lower, here 2
  // for a missing file and 0x50 (80) for one that already exists.
  const HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
  const HRESULT kFileExists = static_cast<HRESULT>(0x80070050u);
  // STGM_FAILIFTHERE is zero, so only fCreate tells "open" from "create new" in these rows.
  // STGM_CREATE creates or empties the file whatever fCreate says: the 3 bytes become 0 in both of
  // the last rows.
  const Case cases[] = {
      {"missing, opened", false, STGM_READ, FALSE, kFileNotFound, 0},
      {"missing, opened for writing", false, STGM_READWRITE | STGM_FAILIFTHERE, FALSE,
       kFileNotFound, 0},
      {"missing, created new", false, STGM_READ | STGM_FAILIFTHERE, TRUE, S_OK, 0},
      {"missing, created always", false, STGM_WRITE | STGM_CREATE, FALSE, S_OK, 0},
      {"there, opened", true, STGM_READ, FALSE, S_OK, 3},
      {"there, opened for writing", true, STGM_READWRITE, FALSE, S_OK, 3},
      {"there, created new", true, STGM_READ | STGM_FAILIFTHERE, TRUE, kFileExists, 3},
      {"there, created always", true, STGM_READWRITE | STGM_CREATE, FALSE, S_OK, 0},
      {"there, created always, fCreate too", true, STGM_WRITE | STGM_CREATE, TRUE, S_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = File("data.tslv");
    // The cases share one file name, and Windows does not readily let go of a file that is still
    // open, so the previous stream closes before its file is removed.
    Close();
    fs::remove(path);
    if (c.exists) WriteFile(path, Bytes{1, 2, 3});
    EXPECT_EQ(Open(path, c.mode, c.create), c.result);
    EXPECT_EQ(static_cast<bool>(stream_), SUCCEEDED(c.result));
    Close();
    // A refused call must leave things as they were: "there, created new" fails, yet the file
    // still has its 3 bytes, and a failed open of a missing file must not create one.
    if (c.exists || SUCCEEDED(c.result)) {
      ASSERT_TRUE(fs::exists(path));
      EXPECT_EQ(fs::file_size(path), c.size_after);
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

TEST_F(FileStreamTest, PathsThatCannotBeOpened) {
  EXPECT_EQ(Open(folder_ / "no-such-folder" / "data.tslv", STGM_READ),
            static_cast<HRESULT>(0x80070003u));  // the path, not the file
  EXPECT_EQ(stream_.get(), nullptr);
  EXPECT_EQ(Open(folder_, STGM_READ), static_cast<HRESULT>(0x80070005u));  // a folder
  EXPECT_EQ(stream_.get(), nullptr);
#ifndef _WIN32
  // Null arguments crash some versions of the system's function.
  IStream* stream = reinterpret_cast<IStream*>(1);
  // The pointer starts as a non-null dummy, so finding null afterwards proves that the function
  // clears it even when it refuses the arguments.
  EXPECT_EQ(SHCreateStreamOnFileEx(nullptr, STGM_READ, 0, FALSE, nullptr, &stream), E_INVALIDARG);
  EXPECT_EQ(stream, nullptr);
  const WideString path = WidePath(File("data.tslv"));
  // Creation is asked for here, so the missing out pointer has to be noticed before the file is
  // touched; the check below finds no file.
  EXPECT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_READ, 0, TRUE, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_FALSE(fs::exists(File("data.tslv")));
#endif
}

TEST_F(FileStreamTest, ReadsDeliverWhatThereIsAndSayWhenItIsLess) {
  ASSERT_EQ(Open(File("data"), STGM_READWRITE | STGM_CREATE), S_OK);
  ULONG count = 0xDEADBEEF;
  ASSERT_EQ(stream_->Write("\x5E\xA7\x01\x02\x03", 5, &count), S_OK);
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(stream_->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  BYTE buffer[16] = {};
  EXPECT_EQ(stream_->Read(buffer, 2, &count), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], 0x5E);
  EXPECT_EQ(buffer[1], 0xA7);
  // Asking for nothing is a full delivery, hence S_OK and not S_FALSE, and the buffer may then be
  // null.
  EXPECT_EQ(stream_->Read(buffer, 0, &count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream_->Read(nullptr, 0, &count), S_OK);
  EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &count), S_FALSE);  // 3 of 16
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(buffer[2], 0x03);
  EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &count), S_FALSE);  // at the end
  EXPECT_EQ(count, 0u);
  // The count is optional; without it, S_FALSE is all that tells the caller of the short read.
  EXPECT_EQ(stream_->Read(buffer, 1, nullptr), S_FALSE);
}

TEST_F(FileStreamTest, AStreamForReadingRefusesToWrite) {
  WriteFile(File("data"), Bytes{7, 8, 9});
  ASSERT_EQ(Open(File("data"), STGM_READ), S_OK);
  ULONG written = 0xDEADBEEF;
  EXPECT_EQ(stream_->Write("\x01\x02", 2, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, 0xDEADBEEFu);  // untouched
  // Access is judged before the length: even a write of no bytes is refused.
  EXPECT_EQ(stream_->Write("\x01", 0, &written), STG_E_ACCESSDENIED);
  ULARGE_INTEGER size;
  size.QuadPart = 1;
  // The result is kept because it is compared on one platform only. That the file still holds its
  // three bytes is checked on both.
  const HRESULT cut = stream_->SetSize(size);
#ifndef _WIN32
  // Our stream's own choice: the system documents no result for cutting a
  // stream opened for reading.
  EXPECT_EQ(cut, STG_E_ACCESSDENIED);
#else
  (void)cut;
#endif
  Close();
  EXPECT_EQ(FileBytes(File("data")), (Bytes{7, 8, 9}));
}

// STGM_WRITE alone must still allow reading, so the file underneath has to be opened for both.
TEST_F(FileStreamTest, AStreamForWritingReadsBackWhatItWrote) {
  ASSERT_EQ(Open(File("data"), STGM_WRITE | STGM_CREATE), S_OK);
  ASSERT_EQ(stream_->Write("\x5E\xA7", 2, nullptr), S_OK);
  ASSERT_EQ(stream_->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  BYTE buffer[2] = {};
  ULONG read = 0;
  EXPECT_EQ(stream_->Read(buffer, 2, &read), S_OK);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(buffer[1], 0xA7);
}

TEST_F(FileStreamTest, ReadsSeeWhatWasWrittenOverBytesAlreadyRead) {
  // Larger than any buffer a stream would keep, and read in odd pieces.
  Bytes data(200'003);
  // The i / 256 term shifts the pattern by one in each block of 256: byte 0 is 0 and byte 256 is
  // 1. Without it the blocks would be identical, and a read from the wrong block would go
  // unnoticed.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + i / 256);
  WriteFile(File("data"), data);
  ASSERT_EQ(Open(File("data"), STGM_READWRITE), S_OK);
  Bytes back(data.size());
  ULONG read = 0;
  for (std::size_t at = 0; at < back.size(); at += read) {
    // 200,003 is 28,571 sevens and 6 over, so the last read comes up short and returns S_FALSE.
    // That is why any success code will do.
    ASSERT_TRUE(SUCCEEDED(stream_->Read(back.data() + at, 7, &read)));
    // A read that delivers nothing would leave the offset unchanged and the loop would never end.
    ASSERT_GT(read, 0u);
  }
  EXPECT_EQ(back, data);

  ASSERT_EQ(stream_->Seek(Offset(100), STREAM_SEEK_SET, nullptr), S_OK);
  BYTE four[4];
  ASSERT_EQ(stream_->Read(four, 4, &read), S_OK);
  // The read ended at 104, so this goes back to 101, into bytes already read. The write then
  // replaces 101 and 102, and bytes 100 and 103 must keep their old values.
  ASSERT_EQ(stream_->Seek(Offset(-3), STREAM_SEEK_CUR, nullptr), S_OK);
  ASSERT_EQ(stream_->Write("\xAA\xBB", 2, nullptr), S_OK);
  ASSERT_EQ(stream_->Seek(Offset(100), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(stream_->Read(four, 4, &read), S_OK);
  EXPECT_EQ(four[0], data[100]);
  EXPECT_EQ(four[1], 0xAA);
  EXPECT_EQ(four[2], 0xBB);
  EXPECT_EQ(four[3], data[103]);

  Bytes large(70'000);
  ASSERT_EQ(stream_->Seek(Offset(5), STREAM_SEEK_SET, nullptr), S_OK);
  // One read of 70,000 bytes from offset 5, well inside the file, so it must be delivered whole.
  // Element i is file byte i + 5: the first 90 lie before the overwritten bytes, and element 96 is
  // byte 101, the AA.
  ASSERT_EQ(stream_->Read(large.data(), static_cast<ULONG>(large.size()), &read), S_OK);
  EXPECT_EQ(read, large.size());
  EXPECT_TRUE(std::equal(large.begin(), large.begin() + 90, data.begin() + 5));
  EXPECT_EQ(large[96], 0xAA);
}

TEST_F(FileStreamTest, SeeksFromEachOrigin) {
  WriteFile(File("data"), Bytes{1, 2, 3, 4, 5});
  ASSERT_EQ(Open(File("data"), STGM_READ), S_OK);
  ULARGE_INTEGER position{};
  EXPECT_EQ(stream_->Seek(Offset(-2), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 3u);
  EXPECT_EQ(stream_->Seek(Offset(1), STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 4u);
  // 4 - 5 would be before the start of the file. The seek must fail and not stop at 0.
  EXPECT_TRUE(FAILED(stream_->Seek(Offset(-5), STREAM_SEEK_CUR, &position)));
  EXPECT_EQ(PositionOf(stream_.get()), 4u);  // left where it was
  EXPECT_EQ(stream_->Seek(Offset(0), 20, nullptr), E_INVALIDARG);
  // Past the end: nothing to read there.
  EXPECT_EQ(stream_->Seek(Offset(1000), STREAM_SEEK_SET, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 1000u);
  BYTE byte = 0;
  ULONG read = 1;
  EXPECT_EQ(stream_->Read(&byte, 1, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
}

TEST_F(FileStreamTest, SetSizeCutsAndExtendsWithZeros) {
  ASSERT_EQ(Open(File("data"), STGM_READWRITE | STGM_CREATE), S_OK);
  ASSERT_EQ(stream_->Write("\x01\x02\x03\x04", 4, nullptr), S_OK);
  BYTE read_first[1];
  ASSERT_EQ(stream_->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  // Moves to position 1 and gives the stream a chance to read ahead. Bytes 3 and 4 must not come
  // back from such a buffer after the cut.
  ASSERT_EQ(stream_->Read(read_first, 1, nullptr), S_OK);
  ULARGE_INTEGER size;
  size.QuadPart = 2;
  EXPECT_EQ(stream_->SetSize(size), S_OK);
  size.QuadPart = 6;
  // The file goes from 01 02 03 04 to 01 02, then to 01 02 and four zeros. Neither step moves the
  // position, so 5 bytes remain to be read from 1.
  EXPECT_EQ(stream_->SetSize(size), S_OK);
  EXPECT_EQ(PositionOf(stream_.get()), 1u);
  BYTE rest[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream_->Read(rest, sizeof rest, &read), S_FALSE);
  ASSERT_EQ(read, 5u);
  EXPECT_EQ(Bytes(rest, rest + 5), (Bytes{2, 0, 0, 0, 0}));
}

TEST_F(FileStreamTest, StatReportsTheFile) {
  WriteFile(File("data"), Bytes(300, 1));
  ASSERT_EQ(Open(File("data"), STGM_READ), S_OK);
  STATSTG stat;
  // Filling the record with FF makes a field that Stat leaves alone show up, above all the name,
  // which must be set to null.
  std::memset(&stat, 0xFF, sizeof stat);
  ASSERT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stat.cbSize.QuadPart, 300u);
#ifndef _WIN32
  // Our stream fills the whole record; the system documents only the size
  // and the name for a file stream.
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.grfMode, STGM_READ);
#endif
  ASSERT_EQ(stream_->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  ASSERT_NE(stat.pwcsName, nullptr);
  const WideString name(stat.pwcsName);
  // The name is allocated for the caller, who frees it; the copy above is taken first.
  CoTaskMemFree(stat.pwcsName);
  const WideString file = WidePath(fs::path("data"));
  // Only the end is compared, so a bare file name and a full path both pass.
  EXPECT_EQ(name.substr(name.size() - file.size()), file);
  EXPECT_EQ(stream_->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

TEST_F(FileStreamTest, CopyToStopsAtTheEnd) {
  ASSERT_EQ(Open(File("data"), STGM_READWRITE | STGM_CREATE), S_OK);
  ASSERT_EQ(stream_->Write("\x41", 1, nullptr), S_OK);
  ASSERT_EQ(stream_->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  IStream* target = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
  ULARGE_INTEGER count, read, written;
  count.QuadPart = 2;
  // Two bytes are asked for and one is there. S_OK and S_FALSE are both accepted; the counts tell
  // how much was copied.
  EXPECT_TRUE(SUCCEEDED(stream_->CopyTo(target, count, &read, &written)));
  EXPECT_EQ(read.QuadPart, 1u);
  EXPECT_EQ(written.QuadPart, 1u);
  count.QuadPart = 0;
  // With nothing to copy the target is not needed, so null is no error here.
  EXPECT_EQ(stream_->CopyTo(nullptr, count, &read, &written), S_OK);
  target->Release();
}

TEST_F(FileStreamTest, WhatAFileStreamDoesNotDo) {
  ASSERT_EQ(Open(File("data"), STGM_READWRITE | STGM_CREATE), S_OK);
  IStream* clone = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(stream_->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(stream_->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(stream_->Revert(), E_NOTIMPL);
  IUnknown* unknown = nullptr;
  // A stream must also answer for the interface IStream derives from. The reference gained is
  // released below.
  ASSERT_EQ(stream_->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&unknown)),
            S_OK);
  unknown->Release();
}

#ifndef _WIN32
// Our stream removes its file on release, as its header says; the system
// documents that flag for storages, not for file streams.
TEST_F(FileStreamTest, DeleteOnReleaseRemovesTheFile) {
  ASSERT_EQ(Open(File("temporary"), STGM_READWRITE | STGM_CREATE | STGM_DELETEONRELEASE), S_OK);
  ASSERT_EQ(stream_->Write("\x01", 1, nullptr), S_OK);
  EXPECT_TRUE(fs::exists(File("temporary")));
  Close();
  EXPECT_FALSE(fs::exists(File("temporary")));
}
#endif

// The component writes its finished records into the host's stream after
// init, and reads a file through init as it reads memory.
TEST_F(FileStreamTest, TheComponentWritesAndReadsAFile) {
  ASSERT_EQ(Open(File("records.tslv"), STGM_READWRITE | STGM_CREATE), S_OK);
  ISTSLV3* writer = nullptr;
  ASSERT_EQ(CreateComponent(&writer), S_OK);
  ASSERT_EQ(writer->init(stream_.get()), S_OK);
  writer->startRecord(5, 1360);
  writer->saveLong(300);
  writer->startRecord(1024, 7);
  writer->saveByte(0x41);
  writer->endRecord();
  // Ends the outer record, opened first; the inner one was ended on the line before.
  EXPECT_EQ(writer->endRecord(), S_OK);
  writer->Release();
  Close();
  // The outer header is 40 05 0C: type 5 and a length of 12. Its body is 00 00 01 2C (300, high
  // byte first), the inner record's 7-byte header and the byte 41: 4 + 7 + 1 = 12. With the outer
  // header that makes 15 bytes.
  EXPECT_EQ(ToHex(FileBytes(File("records.tslv"))), "40 05 0C 00 00 01 2C 64 00 04 00 00 07 01 41");

  ASSERT_EQ(Open(File("records.tslv"), STGM_READ), S_OK);
  ISTSLV3* reader = nullptr;
  ASSERT_EQ(CreateComponent(&reader), S_OK);
  // Offset 9 lies inside the inner header. Read from there, the first header could not come out as
  // type 5 with length 12.
  ASSERT_EQ(stream_->Seek(Offset(9), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(reader->init(stream_.get()), S_OK);  // rewinds the file
  TSLVHeaderDataTag header{};
  VARIANT_BOOL end = VARIANT_TRUE;
  ASSERT_EQ(reader->loadHeader(&header, &end), S_OK);
  EXPECT_EQ(end, VARIANT_FALSE);
  EXPECT_EQ(header.recordType, 5);
  EXPECT_EQ(header.byteValueLength, 12u);
  LONG value = 0;
  ASSERT_EQ(reader->loadLong(&value, &end), S_OK);
  EXPECT_EQ(value, 300);
  ASSERT_EQ(reader->readHeader(&header, &end), S_OK);
  EXPECT_EQ(header.recordType, 1024);
  EXPECT_EQ(header.schema, 7);
  BYTE byte = 0;
  ASSERT_EQ(reader->loadByte(&byte, &end), S_OK);
  EXPECT_EQ(byte, 0x41);
  ULONG size = 0;
  EXPECT_EQ(reader->Size(&size), S_OK);
  EXPECT_EQ(size, 15u);
  // A value cut by the end of the file sets the end flag, as in memory.
  ASSERT_EQ(reader->seek(-1), S_OK);
  // Only the last byte, 41, is left for a four-byte value. The call still returns S_OK; the byte
  // lands in the highest place and the missing ones count as zero, giving 0x41000000.
  ASSERT_EQ(reader->loadLong(&value, &end), S_OK);
  EXPECT_EQ(end, VARIANT_TRUE);
  EXPECT_EQ(value, 0x41000000);
  ASSERT_EQ(reader->loadHeader(&header, &end), S_OK);
  EXPECT_EQ(end, VARIANT_TRUE);
  reader->Release();
}

}  // namespace
