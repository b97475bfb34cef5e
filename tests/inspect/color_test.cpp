// `tslv dump --color` as a user runs it: with its output on a terminal (a
// pseudo-terminal in raw mode, which passes the bytes as they come) or a
// pipe, NO_COLOR unset, empty or set, each run's output the coloured tree
// of --color=always or the plain one of --color=never.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
};

// The tool with `arguments`, its standard output on a terminal or a pipe,
// NO_COLOR as given (nothing: unset).
Outcome RunTool(const std::vector<std::string>& arguments, bool terminal,
                std::optional<std::string> no_color) {
  int reader = -1, writer = -1;
  if (terminal) {
    reader = posix_openpt(O_RDWR | O_NOCTTY);
    if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) return {};
    writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    termios mode{};
    if (writer < 0 || tcgetattr(writer, &mode) != 0) return {};
    cfmakeraw(&mode);
    if (tcsetattr(writer, TCSANOW, &mode) != 0) return {};
  } else {
    int ends[2];
    if (pipe(ends) != 0) return {};
    reader = ends[0];
    writer = ends[1];
  }
  std::vector<char*> argv;
  std::string tool = TSLV_TOOL_PATH;
  argv.push_back(tool.data());
  std::vector<std::string> words = arguments;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (no_color) {
      setenv("NO_COLOR", no_color->c_str(), 1);
    } else {
      unsetenv("NO_COLOR");
    }
    dup2(writer, STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    close(reader);
    close(writer);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(writer);
  Outcome run;
  char buffer[4096];
  while (true) {
    const ssize_t got = read(reader, buffer, sizeof buffer);
    if (got > 0) {
      run.out.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the end of a pipe; EIO once a terminal's last writer is gone
    }
  }
  close(reader);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  return run;
}

class ColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tslv-color-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // A record with a value, a nested record and bytes, then one cut short.
    const unsigned char data[] = {0x40, 0x03, 0x07, 0x40, 0x05, 0x04, 0x00,
                                  0x00, 0x00, 0x2A, 0x40, 0x05, 0x09, 0x41};
    std::ofstream(dir_ / "data.tslv", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), sizeof data);
    std::ofstream(dir_ / "data.schema") << "record 5 value {\n  long\n}\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Dump(std::vector<std::string> options) const {
    options.insert(options.begin(), "dump");
    options.push_back("--schema");
    options.push_back((dir_ / "data.schema").string());
    options.push_back((dir_ / "data.tslv").string());
    return options;
  }

  fs::path dir_;
};

TEST_F(ColorTest, OnATerminalUnlessNoColorOrAsTold) {
  const Outcome colored = RunTool(Dump({"--color=always"}), false, std::nullopt);
  const Outcome plain = RunTool(Dump({"--color=never"}), true, std::nullopt);
  ASSERT_EQ(colored.status, 1) << "the cut record is a problem";
  ASSERT_EQ(plain.status, 1);
  // Every part in its colour: offsets, record headers, values, problems.
  for (const char* part : {"\033[36m", "\033[1mrecord", "\033[32m42\033[0m", "\033[31m! "}) {
    EXPECT_NE(colored.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(plain.out.find('\033'), std::string::npos);

  const struct {
    const char* what;
    std::vector<std::string> options;
    bool terminal;
    std::optional<std::string> no_color;
    bool colored;
  } cases[] = {
      {"auto on a terminal", {"--color=auto"}, true, std::nullopt, true},
      {"auto by default", {}, true, std::nullopt, true},
      {"auto on a pipe", {"--color=auto"}, false, std::nullopt, false},
      {"auto with NO_COLOR", {"--color=auto"}, true, "1", false},
      {"auto with NO_COLOR empty, which counts as unset", {}, true, "", true},
      {"always over NO_COLOR on a pipe", {"--color=always"}, false, "1", true},
      {"never on a terminal", {"--color=never"}, true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = RunTool(Dump(c.options), c.terminal, c.no_color);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.colored ? colored.out : plain.out);
  }
}

TEST_F(ColorTest, JsonIsNeverColored) {
  const Outcome json = RunTool(Dump({"--json"}), false, std::nullopt);
  ASSERT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"records\""), std::string::npos);
  for (const char* color : {"--color=always", "--color=auto"}) {
    SCOPED_TRACE(color);
    const Outcome run = RunTool(Dump({"--json", color}), true, std::nullopt);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, json.out);
  }
}

TEST_F(ColorTest, RefusesAnotherWord) {
  EXPECT_EQ(RunTool(Dump({"--color=sometimes"}), false, std::nullopt).status, 2);
}

}  // namespace
