// Handles that outlive their reader or writer, and files read through a
// window: the same records as the bytes in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tslv/tslv.hpp>

#include "layer_error_check.h"

namespace {

using tslv::Fault;

std::vector<std::uint8_t> Sample(int records, std::size_t text_size) {
  tslv::Writer writer;
  for (int r = 0; r < records; ++r) {
    auto record = writer.record(static_cast<std::uint16_t>(1 + r % 900));
    record.write<std::int32_t>(r);
    record.write_utf8(std::string(text_size + static_cast<std::size_t>(r % 7), 'a' + r % 26));
    record.write<std::uint16_t>(static_cast<std::uint16_t>(r));
    for (int c = 0; c < r % 3; ++c) {
      auto child = record.record(7);
      child.write<double>(r * 0.5 + c);
    }
  }
  return writer.bytes();
}

// What a walk of every record gives, as text.
std::string Walk(tslv::Reader& reader) {
  std::string seen;
  for (const tslv::Record& record : reader.records()) {
    // One read a statement: the order of the reads is the order of the data.
    const std::int32_t number = record.read<std::int32_t>();
    const std::size_t text = record.read_utf8().size();
    const std::uint16_t small = record.read<std::uint16_t>();
    seen += std::to_string(record.type()) + ":" + std::to_string(number) + ":" +
            std::to_string(text) + ":" + std::to_string(small);
    for (const tslv::Record& child : record.children()) {
      seen += "/" + std::to_string(child.read<double>());
    }
    seen += " ";
  }
  return seen;
}

TEST(LayerLifetimeTest, ARecordAfterItsReaderIsRefused) {
  const std::vector<std::uint8_t> bytes = Sample(3, 4);
  std::optional<tslv::Record> kept;
  std::optional<tslv::RecordRange> range;
  {
    tslv::Reader reader{std::span<const std::uint8_t>(bytes)};
    kept = reader.next();
    ASSERT_TRUE(kept);
    range = reader.records();
  }
  EXPECT_EQ(0u, kept->remaining());
  ExpectLayerError([&] { kept->read<std::int32_t>(); }, Fault::misuse, tslv::Error::npos, "");
  ExpectLayerError([&] { kept->child(); }, Fault::misuse, tslv::Error::npos, "");
  EXPECT_FALSE(kept->try_read<std::int32_t>());
  ExpectLayerError([&] { (void)range->begin(); }, Fault::misuse, tslv::Error::npos, "");
}

// A handle reading a record holds its position for a while: every other
// handle on the state, copied, moved or gone, reads on from where it stands.
TEST(LayerLifetimeTest, HandlesOnOneRecordReadOnFromEachOther) {
  tslv::Writer writer;
  {
    auto record = writer.record(5);
    for (std::int32_t v = 0; v < 10; ++v) record.write<std::int32_t>(v);
  }
  const std::vector<std::uint8_t> bytes = writer.bytes();
  std::optional<tslv::Record> kept;
  {
    tslv::Reader reader{std::span<const std::uint8_t>(bytes)};
    tslv::Record first = *reader.next();
    const std::uint64_t start = first.value_offset();
    EXPECT_EQ(0, first.read<std::int32_t>());
    tslv::Record copy = first;
    EXPECT_EQ(1, copy.read<std::int32_t>());
    EXPECT_EQ(2, first.read<std::int32_t>());
    EXPECT_EQ(28u, copy.remaining());
    {
      const tslv::Record gone = copy;
      EXPECT_EQ(3, gone.read<std::int32_t>());
    }
    EXPECT_EQ(4, first.read<std::int32_t>());
    tslv::Record moved = std::move(first);
    EXPECT_EQ(5, moved.read<std::int32_t>());
    EXPECT_EQ(16u, copy.remaining());
    copy = moved;
    EXPECT_EQ(6, moved.read<std::int32_t>());
    EXPECT_EQ(7, copy.read<std::int32_t>());
    EXPECT_EQ(start + 32, reader.offset());
    kept = moved;
    EXPECT_EQ(8, kept->read<std::int32_t>());
    EXPECT_EQ(4u, moved.remaining());
    EXPECT_EQ(9, kept->read<std::int32_t>());  // held by `kept` as the reader goes
  }
  EXPECT_EQ(0u, kept->remaining());
  ExpectLayerError([&] { kept->read<std::int32_t>(); }, Fault::misuse, tslv::Error::npos, "");
}

TEST(LayerLifetimeTest, AScopeAfterItsWriterIsRefused) {
  std::optional<tslv::RecordScope> kept;
  {
    tslv::Writer writer;
    kept.emplace(writer.record(5));
    kept->write<std::int32_t>(1);
  }
  ExpectLayerError([&] { kept->write<std::int32_t>(2); }, Fault::misuse, tslv::Error::npos, "");
  ExpectLayerError([&] { (void)kept->record(6); }, Fault::misuse, tslv::Error::npos, "");
  EXPECT_FALSE(kept->is_open());
  kept.reset();  // ends nothing, and frees the state last
}

// Scopes kept past their records' ends, by close() or by an outer record's,
// and scopes of records still open when the writer goes: each is refused,
// and the state goes with the last of them, whichever goes first.
TEST(LayerLifetimeTest, ScopesEndedEveryWayOutliveTheirWriter) {
  std::optional<tslv::RecordScope> closed, inner, open, nested;
  {
    tslv::Writer writer;
    {
      auto top = writer.record(1);
      closed.emplace(top.record(2));
      closed->close();
      inner.emplace(top.record(3));
      auto deeper = inner->record(4);
      top.close();  // ends 4 and 3 as well
      EXPECT_FALSE(deeper.is_open());
    }
    open.emplace(writer.record(5));
    nested.emplace(open->record(6));
    EXPECT_EQ(2u, writer.open_records());
  }
  for (std::optional<tslv::RecordScope>* scope : {&closed, &inner, &open, &nested}) {
    EXPECT_FALSE((*scope)->is_open());
    ExpectLayerError([&] { (*scope)->write<std::int32_t>(1); }, Fault::misuse, tslv::Error::npos,
                     "");
  }
  open.reset();
  closed.reset();
  inner.reset();
  nested.reset();  // the last: frees the state
}

TEST(LayerLifetimeTest, AReaderOrWriterMovedFromIsRefused) {
  const std::vector<std::uint8_t> bytes = Sample(1, 4);
  tslv::Reader reader{std::span<const std::uint8_t>(bytes)};
  tslv::Reader taken = std::move(reader);
  ExpectLayerError([&] { reader.next(); }, Fault::misuse, tslv::Error::npos, "");
  EXPECT_EQ(tslv::Error::npos, reader.size());
  EXPECT_TRUE(taken.next());
  tslv::Writer writer;
  tslv::Writer other = std::move(writer);
  ExpectLayerError([&] { (void)writer.record(5); }, Fault::misuse, tslv::Error::npos, "");
  ExpectLayerError([&] { writer.bytes(); }, Fault::misuse, tslv::Error::npos, "");
  EXPECT_EQ(0u, writer.open_records());
  EXPECT_TRUE(other.bytes().empty());
}

// Spans of a fixed extent read and write as those of any extent do.
TEST(LayerLifetimeTest, FixedExtentSpansGoBothWays) {
  const std::array<std::int32_t, 3> out = {1, -2, 3};
  tslv::Writer writer;
  {
    auto record = writer.record(5);
    record.write(std::span(out));
  }
  const std::vector<std::uint8_t> bytes = writer.bytes();
  tslv::Reader reader{std::span<const std::uint8_t>(bytes)};
  std::array<std::int32_t, 3> in{};
  EXPECT_TRUE(reader.next()->try_read(std::span(in)));
  EXPECT_EQ(out, in);
}

class WindowedFileTest : public testing::TestWithParam<int> {};

// Records whose strings and headers cross the window's pieces, read from a
// FIFO through the window, give what the same bytes give in memory.
TEST_P(WindowedFileTest, AFifoReadsAsTheBytesInMemory) {
  const std::vector<std::uint8_t> bytes = Sample(GetParam(), 3000);
  tslv::Reader memory{std::span<const std::uint8_t>(bytes)};
  const std::string expected = Walk(memory);

  const std::filesystem::path fifo =
      std::filesystem::temp_directory_path() / ("tslv-window-" + std::to_string(::getpid()));
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::thread feeder([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    std::size_t at = 0;
    while (fd >= 0 && at < bytes.size()) {
      // Odd pieces, so that the reader's refills meet partial writes.
      const ssize_t put =
          ::write(fd, bytes.data() + at, std::min<std::size_t>(4099, bytes.size() - at));
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    if (fd >= 0) ::close(fd);
  });
  std::string seen;
  std::uint64_t size = 0;
  try {
    tslv::Reader piped = tslv::Reader::from_file(fifo);
    size = piped.size();
    seen = Walk(piped);
  } catch (...) {
    feeder.join();
    std::filesystem::remove(fifo);
    throw;
  }
  feeder.join();
  std::filesystem::remove(fifo);
  EXPECT_EQ(tslv::Error::npos, size);
  EXPECT_EQ(expected, seen);
}

INSTANTIATE_TEST_SUITE_P(Records, WindowedFileTest, testing::Values(0, 1, 50, 400));

}  // namespace
