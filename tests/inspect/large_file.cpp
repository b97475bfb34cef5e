// For the test of large files:
//   inspect_large_file write FILE MIB      writes MIB MiB of records into FILE,
//                                          through the component and the file stream
//   inspect_large_file values FILE MIB     the same with records of many small values,
//                                          as large_values.schema describes them
//   inspect_large_file peak [< FILE] CMD...  runs CMD with its output thrown away
//                                          (its input a pipe from FILE) and prints
//                                          its peak resident memory in KiB
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tslv/hresult_text.h>

#include "tools/inspect/component.h"
#include "tools/inspect/text.h"

namespace {

using tslv::ComPtr;

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s failed: %s\n", what, tslv::DescribeHresult(hr).c_str());
    std::exit(2);
  }
}

// Top-level records, each written by `record`, straight into the file as
// each ends, until it holds `mib` MiB.
template <typename WriteRecord>
int WriteFile(const char* file, unsigned long long mib, WriteRecord record) {
  ComPtr<IStream> stream;
  Check(SHCreateStreamOnFileEx(tslv::inspect::Utf16FromUtf8(file).c_str(),
                               STGM_READWRITE | STGM_CREATE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                               stream.put()),
        "SHCreateStreamOnFileEx");
  ComPtr<ISTSLV3> writer = tslv::inspect::CreateComponent();
  Check(writer->init(stream.get()), "init");
  const unsigned long long target = mib << 20;
  ULARGE_INTEGER position{};
  for (unsigned long i = 0; position.QuadPart < target; ++i) {
    record(writer.get(), i);
    Check(writer->endRecord(), "endRecord");
    LARGE_INTEGER none{};
    Check(stream->Seek(none, STREAM_SEEK_CUR, &position), "Seek");
  }
  return 0;
}

BSTR Note() {
  const std::u16string text = u"Grüße, Καλημέρα, こんにちは";
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
}

// Records of every kind the writer makes, with blocks of up to 70000 bytes.
int Write(const char* file, unsigned long long mib) {
  BSTR note = Note();
  std::vector<BYTE> blob(70000);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 31);
  const int result = WriteFile(file, mib, [&](ISTSLV3* writer, unsigned long i) {
    writer->startRecord(static_cast<USHORT>(1 + i % 5), i % 3 == 0 ? 7 : 1360);
    writer->saveLong(static_cast<LONG>(i));
    writer->saveBSTR(note);
    writer->saveDateTime(36526.5 + static_cast<double>(i % 1000));
    writer->startRecord(2000, 1360);
    writer->saveTwipRect(1, 2, 3, static_cast<LONG>(i));
    writer->saveDouble(i * 0.5);
    writer->endRecord();
    if (i % 8 == 0) {
      writer->startRecord(9, 1360);
      writer->saveBlock(blob.data(), static_cast<ULONG>(1 + i * 977 % blob.size()));
      writer->endRecord();
    }
  });
  SysFreeString(note);
  return result;
}

// Records of small values of every form, a nested record in each: the
// dense case for a dump with a schema.
int WriteValues(const char* file, unsigned long long mib) {
  BSTR note = Note();
  const int result = WriteFile(file, mib, [&](ISTSLV3* writer, unsigned long i) {
    const auto n = static_cast<LONG>(i);
    writer->startRecord(static_cast<USHORT>(20 + i % 3), 1360);
    writer->saveByte(static_cast<BYTE>(i));
    writer->saveShort(static_cast<SHORT>(-n));
    writer->saveULong(i * 2654435761u);
    writer->saveEnum(static_cast<INT>(i % 200));
    writer->save32_16(n % 100000);
    writer->saveBSTR(note);
    writer->saveDate(36526.0 + static_cast<double>(i % 20000));
    writer->saveTime(static_cast<double>(i % 86400) / 86400.0);
    writer->saveDouble(i * 0.25);
    writer->startRecord(23, 1360);
    writer->saveTwipPoint(n % 5000, 7);
    writer->saveTwipRect(1, 2, 3, n % 70000);
    writer->saveLong(n);
    writer->endRecord();
  });
  SysFreeString(note);
  return result;
}

int Peak(int argc, char** argv) {
  int first = 2;
  const char* input = nullptr;
  if (argc > 3 && std::strcmp(argv[2], "<") == 0) {
    input = argv[3];
    first = 4;
  }
  int feed[2] = {-1, -1};
  if (input != nullptr && pipe(feed) != 0) return 2;
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    if (input != nullptr) {
      dup2(feed[0], STDIN_FILENO);
      close(feed[0]);
      close(feed[1]);
    }
    execv(argv[first], argv + first);
    _exit(127);
  }
  if (input != nullptr) {
    close(feed[0]);
    // Feeds the pipe from here, while the child reads it.
    const int from = open(input, O_RDONLY);
    std::vector<char> chunk(1 << 16);
    for (ssize_t got; from >= 0 && (got = read(from, chunk.data(), chunk.size())) > 0;) {
      if (write(feed[1], chunk.data(), static_cast<std::size_t>(got)) != got) break;
    }
    close(feed[1]);
    if (from >= 0) close(from);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 2;
  std::printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    return Write(argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  if (argc == 4 && std::strcmp(argv[1], "values") == 0) {
    return WriteValues(argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  if (argc >= 3 && std::strcmp(argv[1], "peak") == 0) return Peak(argc, argv);
  std::fprintf(stderr, "usage: inspect_large_file write|values FILE MIB | peak [< FILE] CMD...\n");
  return 2;
}
