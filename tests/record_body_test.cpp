#include "component/record_body.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace tslv {
namespace {

std::vector<std::uint8_t> Contents(const RecordBody& body) {
  return std::vector<std::uint8_t>(body.data(), body.data() + body.size());
}

TEST(RecordBodyTest, AppendsAndKeepsItsStorageWhenEmptied) {
  RecordBody body;
  EXPECT_EQ(0u, body.size());
  EXPECT_EQ(nullptr, body.header_room_end());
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
TEST(RecordBodyTest, KeepsRoomForAHeaderInFront) {
  RecordBody body;
  ASSERT_TRUE(body.Append("\x41", 1));
  std::uint8_t* start = body.header_room_end() - RecordBody::kHeaderRoom;
  std::memset(start, 0xAB, RecordBody::kHeaderRoom);
  EXPECT_EQ(body.data(), body.header_room_end());
  EXPECT_EQ((std::vector<std::uint8_t>{0x41}), Contents(body));
}

// Appending n bytes one at a time moves the bytes O(log n) times.
TEST(RecordBodyTest, GrowsGeometrically) {
  RecordBody body;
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
TEST(RecordBodyTest, ARequestTooLargeChangesNothing) {
  RecordBody body;
  ASSERT_TRUE(body.Append("\x01\x02", 2));
  EXPECT_EQ(nullptr, body.Extend(std::numeric_limits<std::size_t>::max() - 1));
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2}), Contents(body));
}

TEST(RecordBodyTest, MovesItsBytes) {
  RecordBody a;
  ASSERT_TRUE(a.Append("\x07\x08", 2));
  RecordBody b(std::move(a));
  EXPECT_EQ((std::vector<std::uint8_t>{7, 8}), Contents(b));
  RecordBody c;
  ASSERT_TRUE(c.Append("\x09", 1));
  std::swap(b, c);
  EXPECT_EQ((std::vector<std::uint8_t>{9}), Contents(b));
  EXPECT_EQ((std::vector<std::uint8_t>{7, 8}), Contents(c));
}

}  // namespace
}  // namespace tslv
