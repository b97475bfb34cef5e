// Random trees of nested records, written and walked back.
#include <memory>
#include <random>

#include "component_fixture.h"

namespace {

struct Node {
  USHORT type = 0;
  USHORT schema = 0;
  std::vector<BYTE> values;  // saved before the children
  std::vector<Node> children;
};

// Predicts the encoded header's length without asking the component. A type above 1023 takes a
// second two-byte word, a schema other than 1360 takes two more bytes, and a length of zero takes
// none at all. For type 1024, schema 7 and length 256 that is 4 + 2 + 2 = 8.
ULONG HeaderSize(USHORT type, USHORT schema, ULONG length) {
  ULONG size = type > 1023 ? 4 : 2;
  if (schema != 1360) size += 2;
  return size + (length == 0 ? 0 : length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 4);
}

// RecordSize and BodySize call each other, so one is declared ahead. A child counts in its
// parent's body with its header included: a child of type 5, schema 1360 and one value byte adds 3
// + 1 = 4.
ULONG BodySize(const Node& node);
ULONG RecordSize(const Node& node) {
  ULONG body = BodySize(node);
  return HeaderSize(node.type, node.schema, body) + body;
}
ULONG BodySize(const Node& node) {
  ULONG size = static_cast<ULONG>(node.values.size());
  for (const Node& child : node.children) size += RecordSize(child);
  return size;
}

class TreeMaker {
 public:
  explicit TreeMaker(unsigned start) : random_(start) {}

  Node Make(int depth) {
    Node node;
    static const USHORT kTypes[] = {0, 1, 1023, 1024, 4095, 65535};
    node.type = random_() % 3 == 0 ? kTypes[random_() % 6] : static_cast<USHORT>(random_());
    node.schema = random_() % 2 ? 1360 : static_cast<USHORT>(random_());
    static const size_t kSizes[] = {0, 1, 255, 256, 65535, 65536};
    // About one node in eight gets a value size at an edge of the length widths, such as 255 or
    // 256. Once the budget is used up, the sizes stay within 0 to 3 bytes.
    size_t size = budget_ > 0 && random_() % 8 == 0 ? kSizes[random_() % 6] : random_() % 4;
    budget_ -= static_cast<long>(size);
    node.values.resize(size);
    for (BYTE& b : node.values) b = static_cast<BYTE>(random_());
    // Nodes at depth 5 get no children, which ends the recursion.
    int children = depth < 5 ? static_cast<int>(random_() % 4) : 0;
    for (int i = 0; i < children; ++i) node.children.push_back(Make(depth + 1));
    return node;
  }

 private:
  std::mt19937 random_;
  // Shared by all Make calls on one maker, with small bodies counted too; the last big one may
  // take it below zero.
  long budget_ = 300000;  // bytes of big bodies per tree
};

class RecordRoundTripTest : public ComponentTest {
 protected:
  void Write(const Node& node) {
    ASSERT_EQ(S_OK, tslv_->startRecord(node.type, node.schema));
    std::vector<BYTE> values = node.values;
    values.push_back(0);  // never a null buffer
    ASSERT_EQ(S_OK, tslv_->saveBlock(values.data(), static_cast<ULONG>(node.values.size())));
    for (const Node& child : node.children) Write(child);
    ASSERT_EQ(S_OK, tslv_->endRecord());
  }

  void Check(const Node& node, const TSLVHeaderDataTag& hdr) {
    ASSERT_EQ(node.type, hdr.recordType);
    ASSERT_EQ(node.schema, hdr.schema);
    ASSERT_EQ(BodySize(node), hdr.byteValueLength);
    ASSERT_EQ(HeaderSize(node.type, node.schema, hdr.byteValueLength), hdr.headerLength);
    std::vector<BYTE> values(node.values.size() + 1);
    if (!node.values.empty()) {
      ASSERT_EQ(S_OK,
                tslv_->loadBlock(values.data(), static_cast<ULONG>(node.values.size()), &end_));
      values.pop_back();
      ASSERT_EQ(node.values, values);
    }
    // The children follow the values directly, so each header is read from where the previous
    // child ended.
    for (const Node& child : node.children) {
      TSLVHeaderDataTag child_hdr{};
      ASSERT_EQ(S_OK, tslv_->readHeader(&child_hdr, &end_));
      ASSERT_EQ(VARIANT_FALSE, end_);
      Check(child, child_hdr);
    }
  }
};

TEST_F(RecordRoundTripTest, RandomTreesReadBackAsWritten) {
  for (unsigned round = 0; round < 40; ++round) {
    // The round number is the seed, so a failing round can be repeated with the same trees.
    TreeMaker maker(round);
    std::vector<Node> records;
    for (int i = 0; i < 3; ++i) records.push_back(maker.Make(0));
    ASSERT_EQ(S_OK, tslv_->initWrite());
    ULONG total = 0;
    for (const Node& record : records) {
      Write(record);
      total += RecordSize(record);
    }
    ASSERT_EQ(total, StreamSize());
    ASSERT_EQ(S_OK, tslv_->reset());
    for (const Node& record : records) {
      TSLVHeaderDataTag hdr{};
      ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
      ASSERT_EQ(VARIANT_FALSE, end_);
      Check(record, hdr);
      ASSERT_EQ(0u, Unread()) << "round " << round;
    }
    TSLVHeaderDataTag hdr{};
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    ASSERT_EQ(VARIANT_TRUE, end_);
  }
}

TEST_F(RecordRoundTripTest, SkippingNestedRecordsWithLoadHeader) {
  // A host that reads nothing still lands on every top-level record.
  TreeMaker maker(99);
  std::vector<Node> records;
  // Starting at depth 2 leaves room for at most three levels of children below each record.
  for (int i = 0; i < 20; ++i) records.push_back(maker.Make(2));
  ASSERT_EQ(S_OK, tslv_->initWrite());
  for (const Node& record : records) Write(record);
  ASSERT_EQ(S_OK, tslv_->reset());
  for (const Node& record : records) {
    TSLVHeaderDataTag hdr{};
    ASSERT_EQ(S_OK, tslv_->loadHeader(&hdr, &end_));
    ASSERT_EQ(record.type, hdr.recordType);
    ASSERT_EQ(BodySize(record), hdr.byteValueLength);
  }
}

}  // namespace
