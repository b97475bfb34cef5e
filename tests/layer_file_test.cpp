// The files under the C++ layer: regular files mapped whole, pipes, FIFOs
// and standard input read in pieces and stepped over, output written and
// emptied, and the failures of both named by path and by the system's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tslv/cpp/detail/file.hpp>
#include <tslv/cpp/error.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "cpp/file_posix.h"
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using tslv::detail::InputFile;
using tslv::detail::OutputFile;

// More than a pipe holds and than the largest piece read below but one, and
// no whole number of pages.
const Bytes& Data() {
  static const Bytes data = [] {
    Bytes bytes(200'013);
    std::mt19937 random(20260511);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return data;
}

// The sizes a reader asks for: a byte, an odd few, a window, all at once.
const std::size_t kPieces[] = {1, 7, 64 * 1024, 1 << 20};

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A folder of the test's own, removed afterwards.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // A feeder of the test's pipes meets no SIGPIPE when the reader stops early.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tslv-layer-file-") + test->test_suite_name() + "-" +
                       test->name() + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    std::replace(name.begin(), name.end(), '/', '-');
    folder_ = fs::temp_directory_path() / name;
    fs::remove_all(folder_);
    ASSERT_TRUE(fs::create_directories(folder_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_ / "locked", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
};

// The call must throw a failure of that code naming the path, with the
// system's reason after it (where one is given: POSIX's words for errno).
template <typename Call>
void ExpectFileError(Call&& call, std::int32_t code, const std::string& verb,
                     const std::string& name, int reason_errno = 0) {
  try {
    call();
    ADD_FAILURE() << "no tslv::Error for " << name;
  } catch (const tslv::Error& error) {
    const std::string what = error.what();
    EXPECT_EQ(tslv::Fault::failure, error.fault()) << what;
    EXPECT_EQ(code, static_cast<std::int32_t>(error.code())) << what;
    const std::string start = "cannot " + verb + " " + name + ": ";
    EXPECT_EQ(start, what.substr(0, start.size())) << what;
    EXPECT_GT(what.size(), start.size() + 3) << "no reason: " << what;
    if (reason_errno != 0) {
      const std::string reason = std::generic_category().message(reason_errno);
      EXPECT_EQ(reason, what.substr(start.size(), reason.size())) << what;
    }
  }
}

constexpr std::int32_t Code(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
const std::int32_t kFileNotFound = Code(0x80070002u);
const std::int32_t kPathNotFound = Code(0x80070003u);
const std::int32_t kAccessDenied = Code(0x80070005u);
const std::int32_t kDiskFull = Code(0x80070070u);

using InputFileTest = FileTest;

TEST_F(InputFileTest, RegularFilesAreMappedWhole) {
  // A byte, a page exactly, one past it, and many pages and a piece.
  for (std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{4097}, Data().size()}) {
    SCOPED_TRACE(size);
    const Bytes bytes(Data().begin(), Data().begin() + static_cast<std::ptrdiff_t>(size));
    WriteFile(folder_ / "data", bytes);
    const auto input = InputFile::open(folder_ / "data");
    ASSERT_TRUE(input->mapped());
    const std::span<const std::uint8_t> mapping = input->mapping();
    EXPECT_EQ(bytes, Bytes(mapping.begin(), mapping.end()));
  }
}

TEST_F(InputFileTest, EmptyFileIsMappedEmpty) {
  WriteFile(folder_ / "empty", {});
  const auto input = InputFile::open(folder_ / "empty");
  EXPECT_TRUE(input->mapped());
  EXPECT_TRUE(input->mapping().empty());
}

TEST_F(InputFileTest, OpenFailuresNameThePathAndItsKind) {
  WriteFile(folder_ / "plain", Bytes{1, 2, 3});
  struct Case {
    const char* what;
    fs::path path;
    std::int32_t code;
    int reason;  // errno whose words follow the path, on POSIX
  };
#ifdef _WIN32
  const Case cases[] = {
      {"a missing file", folder_ / "missing", kFileNotFound, 0},
      {"a missing folder", folder_ / "none" / "missing", kPathNotFound, 0},
      {"a folder", folder_, kAccessDenied, 0},
      {"a missing name beyond ASCII", folder_ / u8"fil\u00e9-\u0436.tslv", kFileNotFound, 0},
  };
#else
  const Case cases[] = {
      {"a missing file", folder_ / "missing", kFileNotFound, ENOENT},
      {"a missing folder", folder_ / "none" / "missing", kFileNotFound, ENOENT},
      {"a file taken for a folder", folder_ / "plain" / "inner", kPathNotFound, ENOTDIR},
      {"a folder", folder_, kAccessDenied, EISDIR},
      {"a missing name beyond ASCII", folder_ / u8"fil\u00e9-\u0436.tslv", kFileNotFound, ENOENT},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFileError([&] { InputFile::open(c.path); }, c.code, "read", Utf8(c.path), c.reason);
  }
}

#ifndef _WIN32

Bytes Tail(const Bytes& bytes, std::size_t from) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
               bytes.end());
}

// Reads the input to its end in pieces of at most `piece` bytes.
Bytes ReadAll(InputFile& input, std::size_t piece) {
  Bytes all;
  Bytes buffer(piece);
  for (;;) {
    const std::size_t got = input.read(buffer.data(), piece);
    EXPECT_LE(got, piece);
    if (got == 0) break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  EXPECT_EQ(0u, input.read(buffer.data(), piece)) << "data after the end";
  return all;
}

// Writes the bytes to a descriptor from a thread of its own, in pieces of
// an odd size, then closes it: the end of the data for the reader.
class Feeder {
 public:
  Feeder(int fd, const Bytes& bytes) : thread_([fd, &bytes] { Feed(fd, bytes); }) {}
  // Opens the FIFO for writing once a reader has it open, or gives up.
  Feeder(const fs::path& fifo, const Bytes& bytes)
      : thread_([fifo, &bytes] { Feed(WaitForReader(fifo), bytes); }) {}
  ~Feeder() { thread_.join(); }

 private:
  static void Feed(int fd, const Bytes& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put =
          ::write(fd, bytes.data() + at, std::min<std::size_t>(4099, bytes.size() - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;  // the reader left
      at += static_cast<std::size_t>(put);
    }
    ::close(fd);
  }
  static int WaitForReader(const fs::path& fifo) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::thread thread_;
};

// Puts a descriptor in place of standard input for a while.
class StandardInputFrom {
 public:
  explicit StandardInputFrom(int fd) : saved_(::dup(STDIN_FILENO)) {
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// The write end goes to a Feeder; the read end is closed with the pipe
// unless taken, so that a test that stops early leaves no feeder waiting.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(0, ::pipe2(fd_, O_CLOEXEC)); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    if (fd_[0] >= 0) ::close(fd_[0]);
  }
  int read_end() const { return fd_[0]; }
  int write_end() const { return fd_[1]; }
  int TakeReadEnd() { return std::exchange(fd_[0], -1); }

 private:
  int fd_[2];
};

// How the data reaches the input, none of them a file that maps.
enum class Source { fifo, dev_fd_pipe, proc_fd_pipe, standard_input };
const char* const kSourceNames[] = {"Fifo", "DevFdPipe", "ProcFdPipe", "StandardInput"};

class PipeInputTest : public FileTest,
                      public ::testing::WithParamInterface<std::tuple<Source, std::size_t>> {};

TEST_P(PipeInputTest, ReadsInPiecesToTheSameBytes) {
  const auto [source, piece] = GetParam();
  const Bytes& data = Data();
  // Gone in the reverse order: the reader first, so that the feeder ends.
  std::unique_ptr<Feeder> feeder;
  std::unique_ptr<StandardInputFrom> standard_input;
  std::unique_ptr<InputFile> input;
  switch (source) {
    case Source::fifo: {
      const fs::path fifo = folder_ / "fifo";
      ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
      feeder = std::make_unique<Feeder>(fifo, data);
      input = InputFile::open(fifo);  // waits for the feeder
      break;
    }
    case Source::dev_fd_pipe:
    case Source::proc_fd_pipe: {
      Pipe pipe;  // the input holds a descriptor of its own
      feeder = std::make_unique<Feeder>(pipe.write_end(), data);
      const std::string folder = source == Source::dev_fd_pipe ? "/dev/fd/" : "/proc/self/fd/";
      input = InputFile::open(folder + std::to_string(pipe.read_end()));
      break;
    }
    case Source::standard_input: {
      Pipe pipe;
      feeder = std::make_unique<Feeder>(pipe.write_end(), data);
      standard_input = std::make_unique<StandardInputFrom>(pipe.TakeReadEnd());
      input = InputFile::standard_input();
      break;
    }
  }
  ASSERT_FALSE(input->mapped());
  EXPECT_TRUE(input->mapping().empty());
  EXPECT_EQ(data, ReadAll(*input, piece));
}

INSTANTIATE_TEST_SUITE_P(SourcesAndPieces, PipeInputTest,
                         ::testing::Combine(::testing::Values(Source::fifo, Source::dev_fd_pipe,
                                                              Source::proc_fd_pipe,
                                                              Source::standard_input),
                                            ::testing::ValuesIn(kPieces)),
                         [](const auto& info) {
                           return std::string(
                                      kSourceNames[static_cast<int>(std::get<0>(info.param))]) +
                                  "By" + std::to_string(std::get<1>(info.param));
                         });

// A step over bytes between reads, on a pipe (read and dropped) and on a
// regular file read without its mapping (sought); at the end it stops short.
TEST_F(FileTest, SkipStepsOverBytesUpToTheEnd) {
  const Bytes& data = Data();
  const std::uint64_t size = data.size();
  struct Case {
    std::size_t read_first;
    std::uint64_t skip;
    std::uint64_t skipped;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 1, 1},
      {5, 7, 7},
      {5, 70'000, 70'000},  // more than the buffer it drops into
      {0, size - 1, size - 1},
      {10, size - 10, size - 10},        // to the end exactly
      {10, size + 100, size - 10},       // past it
      {3, ~std::uint64_t{0}, size - 3},  // as far as a count goes
  };
  WriteFile(folder_ / "data", data);
  for (const bool seekable : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (seekable ? "regular file" : "pipe") << ", read "
                                        << c.read_first << ", skip " << c.skip);
      std::unique_ptr<Feeder> feeder;
      std::unique_ptr<InputFile> input;
      if (seekable) {
        const int fd = ::open((folder_ / "data").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        input = tslv::detail::OpenDescriptor(fd, true, "data", /*may_map=*/false);
      } else {
        Pipe pipe;
        feeder = std::make_unique<Feeder>(pipe.write_end(), data);
        input = tslv::detail::OpenDescriptor(pipe.TakeReadEnd(), true, "pipe");
      }
      ASSERT_FALSE(input->mapped());
      Bytes first(c.read_first);
      std::size_t got = 0;
      while (got < first.size()) {
        const std::size_t more = input->read(first.data() + got, first.size() - got);
        ASSERT_NE(0u, more);
        got += more;
      }
      EXPECT_EQ(c.skipped, input->skip(c.skip));
      EXPECT_EQ(Tail(data, c.read_first + c.skipped), ReadAll(*input, 64 * 1024));
      EXPECT_EQ(0u, input->skip(1)) << "a step at the end";
    }
  }
}

// A regular file standard input stands in maps from where it stood.
TEST_F(FileTest, StandardInputFromARegularFileMapsFromItsPosition) {
  const Bytes& data = Data();
  WriteFile(folder_ / "data", data);
  for (const std::size_t at : {std::size_t{0}, std::size_t{1000}, data.size()}) {
    SCOPED_TRACE(at);
    const int fd = ::open((folder_ / "data").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<off_t>(at), ::lseek(fd, static_cast<off_t>(at), SEEK_SET));
    StandardInputFrom standard_input(fd);
    const auto input = InputFile::standard_input();
    ASSERT_TRUE(input->mapped());
    const std::span<const std::uint8_t> mapping = input->mapping();
    EXPECT_EQ(Tail(data, at), Bytes(mapping.begin(), mapping.end()));
  }
}

// The system's own files of no size that read as text are no empty files.
TEST_F(FileTest, FileOfNoSizeWithDataIsRead) {
  const fs::path path = "/proc/self/cmdline";
  struct stat status;
  ASSERT_EQ(0, ::stat(path.c_str(), &status));
  ASSERT_TRUE(S_ISREG(status.st_mode) && status.st_size == 0) << "Linux gives it no size";
  const auto input = InputFile::open(path);
  ASSERT_FALSE(input->mapped());
  const Bytes bytes = ReadAll(*input, 7);
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(FileTest, UnreadableFileIsAccessDenied) {
  WriteFile(folder_ / "locked", Bytes{1});
  fs::permissions(folder_ / "locked", fs::perms::none);
  if (::geteuid() != 0) {
    ExpectFileError([&] { InputFile::open(folder_ / "locked"); }, kAccessDenied, "read",
                    Utf8(folder_ / "locked"), EACCES);
    return;
  }
  // Root reads every file: the open is tried in a child that gives root up
  // for the user nobody.
  fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    try {
      InputFile::open(folder_ / "locked");
    } catch (const tslv::Error& error) {
      ::_exit(error.code() == kAccessDenied ? 0 : 3);
    }
    ::_exit(4);  // opened
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no user nobody, 3: another code, 4: opened";
}

TEST_F(FileTest, WriteToAFullDeviceIsDiskFull) {
  const auto output = OutputFile::open("/dev/full");
  ExpectFileError([&] { output->write(Data().data(), Data().size()); }, kDiskFull, "write",
                  "/dev/full", ENOSPC);
}

#endif  // !_WIN32

class OutputFileTest : public FileTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OutputFileTest, WritesTheBytesInPieces) {
  const std::size_t piece = GetParam();
  const Bytes& data = Data();
  const fs::path path = folder_ / "out";
  auto output = OutputFile::open(path);
  for (std::size_t at = 0; at < data.size(); at += piece) {
    output->write(data.data() + at, std::min(piece, data.size() - at));
  }
  output->close();
  EXPECT_EQ(data, ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(Pieces, OutputFileTest, ::testing::ValuesIn(kPieces));

TEST_F(FileTest, OutputEmptiesAFileThatWasThere) {
  const fs::path path = folder_ / "out";
  WriteFile(path, Data());
  auto output = OutputFile::open(path);
  const Bytes shorter = {0x40, 0x01, 0x00};
  output->write(shorter.data(), shorter.size());
  output->close();
  EXPECT_EQ(shorter, ReadFile(path));

  OutputFile::open(path)->close();
  EXPECT_TRUE(ReadFile(path).empty());
}

TEST_F(FileTest, OutputOpenFailuresNameThePathAndItsKind) {
  WriteFile(folder_ / "plain", Bytes{1, 2, 3});
  struct Case {
    const char* what;
    fs::path path;
    std::int32_t code;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"in a missing folder", folder_ / "none" / "out", kPathNotFound},
#else
      {"in a missing folder", folder_ / "none" / "out", kFileNotFound},
      {"in a file taken for a folder", folder_ / "plain" / "out", kPathNotFound},
#endif
      {"a folder", folder_, kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFileError([&] { OutputFile::open(c.path); }, c.code, "write", Utf8(c.path));
  }
}

}  // namespace
