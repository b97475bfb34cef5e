#include <tslv/wire/builder.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tslv::wire {
namespace {

std::vector<std::uint8_t> Contents(const BodyBuffer& body) {
  return std::vector<std::uint8_t>(body.data(), body.data() + body.size());
}

TEST(BodyBufferTest, AppendsAndKeepsItsStorageWhenEmptied) {
  BodyBuffer body;
  EXPECT_EQ(0u, body.size());
  EXPECT_EQ(nullptr, body.data());
  ASSERT_TRUE(body.Append("\x01\x02\x03", 3));
  std::uint8_t* where = body.Extend(2);
  ASSERT_NE(nullptr, where);
  where[0] = 4;
  where[1] = 5;
  body.Commit(2);
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4, 5}), Contents(body));
  const std::uint8_t* storage = body.data();
  const std::size_t room = body.room();
  body.Clear();
  EXPECT_EQ(0u, body.size());
  ASSERT_TRUE(body.Append("\x09", 1));
  EXPECT_EQ(storage, body.data());  // no new storage for the next record
  EXPECT_EQ(room + 4, body.room());
}

// The header goes right in front of the value bytes, so that both leave in
// one piece.
TEST(BodyBufferTest, KeepsRoomForAHeaderInFront) {
  BodyBuffer body;
  ASSERT_TRUE(body.Append("\x41", 1));
  std::uint8_t* start = body.mutable_data() - BodyBuffer::kFrontRoom;
  std::memset(start, 0xAB, BodyBuffer::kFrontRoom);
  EXPECT_EQ((std::vector<std::uint8_t>{0x41}), Contents(body));
}

// Appending n bytes one at a time moves the bytes O(log n) times.
TEST(BodyBufferTest, GrowsGeometrically) {
  BodyBuffer body;
  std::set<const std::uint8_t*> storages;
  for (int i = 0; i < 100000; ++i) {
    const auto b = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(body.Append(&b, 1));
    storages.insert(body.data());
  }
  EXPECT_LE(storages.size(), 20u);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(static_cast<std::uint8_t>(i), body.data()[i]);
}

// A request no memory can meet changes nothing.
TEST(BodyBufferTest, ARequestTooLargeChangesNothing) {
  BodyBuffer body;
  ASSERT_TRUE(body.Append("\x01\x02", 2));
  EXPECT_EQ(nullptr, body.Extend(std::numeric_limits<std::size_t>::max() - 1));
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2}), Contents(body));
}

TEST(BodyBufferTest, MovesItsBytes) {
  BodyBuffer a;
  ASSERT_TRUE(a.Append("\x07\x08", 2));
  BodyBuffer b(std::move(a));
  EXPECT_EQ((std::vector<std::uint8_t>{7, 8}), Contents(b));
  BodyBuffer c;
  ASSERT_TRUE(c.Append("\x09", 1));
  std::swap(b, c);
  EXPECT_EQ((std::vector<std::uint8_t>{9}), Contents(b));
  EXPECT_EQ((std::vector<std::uint8_t>{7, 8}), Contents(c));
}

std::vector<std::uint8_t> Hex(const char* hex) {
  std::vector<std::uint8_t> bytes;
  for (const char* p = hex; *p != '\0';) {
    if (*p == ' ' || *p == '|') {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return bytes;
}

std::vector<std::uint8_t> Of(std::span<const std::uint8_t> bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Records nested in records, each header in front of its body, whether it
// fits the room kept for it (a body of 1 to 255 bytes) or not: a record
// with no body, and one of 256 bytes, move their bodies.
TEST(RecordBuilderTest, NestsRecordsWithTheirHeadersInFront) {
  RecordBuilder builder;
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(1, kDefaultSchema));
  ASSERT_TRUE(builder.Append("\x41", 1));
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(2, 7));
  EXPECT_EQ(1u, builder.depth());
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(1500, kDefaultSchema));
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.EndNested());  // no body
  std::vector<std::uint8_t> long_body(256, 0xEE);
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(3, kDefaultSchema));
  ASSERT_TRUE(builder.Append(long_body.data(), long_body.size()));
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.EndNested());
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.EndNested());
  EXPECT_EQ(0u, builder.depth());
  const RecordHeader top = builder.header();
  EXPECT_EQ(1, top.type);
  // 41 | A0 02 00 07 01 08 | 04 00 05 DC | 80 03 01 00 EE...: the record of
  // type 2 holds 264 bytes, so its header takes a two-byte length.
  EXPECT_EQ(1u + 6u + 4u + 4u + 256u, top.length);
  const std::vector<std::uint8_t> body = Of(builder.body());
  ASSERT_EQ(top.length, body.size());
  EXPECT_EQ(Hex("41 A0 02 00 07 01 08 04 00 05 DC 80 03 01 00"),
            std::vector<std::uint8_t>(body.begin(), body.begin() + 15));
  EXPECT_EQ(0xEE, body.back());
  // Sealed, the whole record leaves in one piece from the buffer's front room.
  const std::span<std::uint8_t> record = builder.Seal();
  ASSERT_EQ(4u + body.size(), record.size());
  EXPECT_EQ(Hex("80 01 01 0F 41"), std::vector<std::uint8_t>(record.begin(), record.begin() + 5));
}

// A record sealed while empty, its header narrower than its room, and then
// written on still ends with its own header: the host's stream that took
// none of the sealed bytes leaves the record open.
TEST(RecordBuilderTest, ARecordSealedAndWrittenOnEndsWithItsHeader) {
  RecordBuilder builder;
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(0, 59));
  EXPECT_EQ(Hex("20 00 00 3B"), Of(builder.Seal()));  // no length: two bytes fewer
  ASSERT_TRUE(builder.Append("\x41", 1));
  EXPECT_EQ(Hex("60 00 00 3B 01 41"), Of(builder.SealInRoom()));
}

// A nested record dropped takes its header's room and its body with it.
TEST(RecordBuilderTest, DropsANestedRecordWithItsBytes) {
  RecordBuilder builder;
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(1, kDefaultSchema));
  ASSERT_TRUE(builder.Append("\x41", 1));
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(2, 7));
  ASSERT_TRUE(builder.Append("\x42\x43", 2));
  builder.DropNested();
  EXPECT_EQ(0u, builder.depth());
  EXPECT_EQ(Hex("41"), Of(builder.body()));
}

// Finished top-level records stay, one after the other, until dropped;
// loose bytes with no record open go at the next start; dropping the
// finished ones moves an open record to the start.
TEST(RecordBuilderTest, KeepsFinishedRecordsUntilDropped) {
  RecordBuilder builder;
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(5, kDefaultSchema));
  ASSERT_TRUE(builder.Append("\x41", 1));
  EXPECT_EQ(Hex("40 05 01 41"), Of(builder.SealInRoom()));
  builder.KeepTopLevel();
  ASSERT_TRUE(builder.Append("\x99\x99", 2));  // loose: no record is open
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(6, kDefaultSchema));
  EXPECT_TRUE(builder.SealInRoom().empty());  // no body: no room of its size
  ASSERT_TRUE(builder.Append("\x42\x43", 2));
  EXPECT_EQ(Hex("40 06 02 42 43"), Of(builder.SealInRoom()));
  builder.KeepTopLevel();
  EXPECT_EQ(Hex("40 05 01 41 40 06 02 42 43"), Of(builder.finished()));
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(7, kDefaultSchema));
  ASSERT_TRUE(builder.Append("\x44", 1));
  EXPECT_TRUE(builder.Seal().empty());  // not at the start of the buffer
  builder.DropFinished();
  EXPECT_TRUE(builder.finished().empty());
  EXPECT_EQ(Hex("40 07 01 44"), Of(builder.Seal()));
  builder.DropTopLevel();
  EXPECT_TRUE(builder.body().empty());
}

// Ended top-level records stay, each header in front of its body: the first
// one's in the room before the buffer when it is wider than its room, the
// others' by moving the body; empty bodies too.
TEST(RecordBuilderTest, EndsTopLevelRecordsOfEveryLength) {
  RecordBuilder builder;
  std::vector<std::uint8_t> expected;
  const std::string long_body(300, 'x');
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(5, kDefaultSchema));
    ASSERT_TRUE(builder.Append(long_body.data(), long_body.size()));
    ASSERT_EQ(RecordBuilder::Status::kOk, builder.EndTopLevel());
    ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(6, 7));
    ASSERT_EQ(RecordBuilder::Status::kOk, builder.EndTopLevel());
    for (const std::uint8_t byte : Hex("80 05 01 2C")) expected.push_back(byte);
    expected.insert(expected.end(), long_body.begin(), long_body.end());
    for (const std::uint8_t byte : Hex("20 06 00 07")) expected.push_back(byte);
  }
  EXPECT_EQ(expected, Of(builder.finished()));
  builder.DropFinished();
  EXPECT_TRUE(builder.finished().empty());
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(8, kDefaultSchema));
  ASSERT_TRUE(builder.Append("\x44", 1));
  ASSERT_EQ(RecordBuilder::Status::kOk, builder.EndTopLevel());
  EXPECT_EQ(Hex("40 08 01 44"), Of(builder.finished()));
}

// The levels grow up to the depth asked for, and refuse the one beyond.
TEST(RecordBuilderTest, RefusesARecordBeyondItsDepth) {
  RecordBuilder builder(4);
  for (int i = 0; i <= 4; ++i) ASSERT_EQ(RecordBuilder::Status::kOk, builder.Start(1, 2));
  EXPECT_EQ(RecordBuilder::Status::kTooDeep, builder.Start(1, 2));
  EXPECT_EQ(4u, builder.depth());
  builder.Reset();
  EXPECT_EQ(0u, builder.depth());
  EXPECT_FALSE(builder.current().open());
}
}  // namespace
}  // namespace tslv::wire
