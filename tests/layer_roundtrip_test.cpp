// Random trees of nested records holding values of every form: written
// through the C++ layer and through the raw interface, which must give the
// same bytes, and read back both ways, whole or in part.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <tslv/com.hpp>

#include "hex.h"

namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

// Every kind before child is a plain value, and Value() relies on this order: it draws a number
// below child and casts it to a Kind. A new value kind must go before child, with a case in
// Value() and in the write and read switches.
enum class Kind {
  u8,
  i8,
  i16,
  u16,
  i32,
  u32,
  f64,
  compact16,
  compact32,
  enumeration,
  twip,
  point,
  size,
  rect,
  text,
  utf8,
  date,
  time,
  date_time,
  block,
  child,
  kCount
};

struct Node;

// One written value. The kind decides which field counts: number for the integer kinds, real for
// f64, rect for point, size and rect, text and utf8 for the strings, time for the three date and
// time kinds. The child is held by pointer because Node is still incomplete here.
struct Item {
  Kind kind = Kind::u8;
  std::int64_t number = 0;
  double real = 0;
  tslv::Rect rect;      // x, y and cx, cy as left and top
  std::u16string text;  // for utf8 the same text as UTF-16
  std::string utf8;
  sys_seconds time;
  std::vector<std::uint8_t> block;
  std::shared_ptr<Node> child;
};

// One record to write and the answer to compare with on reading. The order of items is the order
// of the values in the record. Where children_only is set, each item must be a child, since
// ReadItems then uses the child pointer without looking at the kind.
struct Node {
  std::uint16_t type = 0;
  std::uint16_t schema = tslv::kDefaultSchema;
  bool children_only = false;  // read with children()
  std::vector<Item> items;
};

// Day zero of the OLE Automation DATE, which counts days from here as a double; 1 January 1900 is
// 2.0.
const sys_days kDateZero{std::chrono::year{1899} / 12 / 30};

// Makes random trees from a seed. Make and ChildItem call each other to nest records, and Value
// fills in the leaves. All draws come from one generator, so adding or moving a draw changes each
// tree made after it.
class TreeMaker {
 public:
  explicit TreeMaker(unsigned trial) : random_(trial) {}

  // Builds a record of zero to six items, so empty records occur too. Children are made only below
  // depth 4, which ends the recursion: with the root at depth 0, a tree has at most five levels.
  Node Make(int depth) {
    Node node;
    static const std::uint16_t kTypes[] = {0, 1, 1023, 1024, 4095, 65535};
    // One time in three the type comes from the fixed list, otherwise it is any 16-bit value.
    node.type = Pick(3) == 0 ? kTypes[Pick(6)] : static_cast<std::uint16_t>(random_());
    node.schema = Pick(2) ? tslv::kDefaultSchema : static_cast<std::uint16_t>(random_());
    node.children_only = depth < 4 && Pick(4) == 0;
    const int items = static_cast<int>(Pick(7));
    for (int i = 0; i < items; ++i) {
      // The first test is enough for a children_only node, since that flag is set only below depth
      // 4.
      const bool child = node.children_only || (depth < 4 && Pick(5) == 0);
      node.items.push_back(child ? ChildItem(depth) : Value());
    }
    return node;
  }

 private:
  // Gives 0 to n - 1; n must not be zero.
  std::uint32_t Pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
  // Both ends are included. For -128 to 127 the span is 256, so a draw of 300 leaves 44 and gives
  // -84. The span must fit in 64 signed bits, so the full int64 range cannot be asked for.
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(high - low + 1));
  }
  // Small, boundary and any values of the range.
  std::int64_t Number(std::int64_t low, std::int64_t high) {
    // Each case has one chance in four, so both limits turn up often even in a 32-bit range. The
    // third stays within 200 of the low end, capped at high: for i8 that is -128 to 72.
    switch (Pick(4)) {
      case 0:
        return low;
      case 1:
        return high;
      case 2:
        return Between(low, std::min<std::int64_t>(high, low + 200));
      default:
        return Between(low, high);
    }
  }

  Item ChildItem(int depth) {
    Item item;
    item.kind = Kind::child;
    item.child = std::make_shared<Node>(Make(depth + 1));
    return item;
  }

  // Text of any code point but NUL, in UTF-16 and UTF-8; lone surrogates
  // too where `lone` (UTF-8 has none).
  void Text(Item* item, bool lone) {
    // Zero to eleven code points; the empty text matters because RawWrite has to treat it apart.
    const int length = static_cast<int>(Pick(12));
    for (int i = 0; i < length; ++i) {
      char32_t c;
      // The ranges follow the UTF-8 lengths of one, two, three and four bytes. The default takes
      // two draws of five, so surrogate pairs are common in the UTF-16 form.
      switch (Pick(5)) {
        case 0:
          c = static_cast<char32_t>(Between(1, 0x7F));
          break;
        case 1:
          c = static_cast<char32_t>(Between(0x80, 0x7FF));
          break;
        case 2:
          c = static_cast<char32_t>(Between(0x800, 0xFFFF));
          break;
        default:
          c = static_cast<char32_t>(Between(0x10000, 0x10FFFF));
      }
      const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
      // A surrogate has no valid UTF-8 form, so the replacement character goes into both forms and
      // they stay the same text.
      if (surrogate && !lone) c = 0xFFFD;
      Append(item, c);
      // A lone high surrogate: what follows it must not pair with it.
      if (surrogate && lone && c <= 0xDBFF) Append(item, U'a');
    }
  }
  // Adds one code point to both forms at once. With lone surrogates the utf8 field gets three
  // bytes that are not valid UTF-8, but that happens only for Kind::text, which is written and
  // compared through the text field alone.
  static void Append(Item* item, char32_t c) {
    if (c >= 0x10000) {
      // The 20 bits left after taking off 0x10000 are split in two halves. For U+1F600 that leaves
      // 0xF600, giving 0xD83D here and 0xDE00 next.
      item->text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      item->text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      item->text += static_cast<char16_t>(c);
    }
    std::string& out = item->utf8;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Four bits, then six and six: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  Item Value() {
    Item item;
    // The bound leaves out child, so nested records come only from ChildItem, which keeps track of
    // the depth.
    item.kind = static_cast<Kind>(Pick(static_cast<std::uint32_t>(Kind::child)));
    switch (item.kind) {
      case Kind::u8:
        item.number = Number(0, 0xFF);
        break;
      case Kind::i8:
        item.number = Number(-128, 127);
        break;
      case Kind::i16:
        item.number = Number(-32768, 32767);
        break;
      case Kind::u16:
        item.number = Number(0, 0xFFFF);
        break;
      case Kind::i32:
        item.number = Number(INT32_MIN, INT32_MAX);
        break;
      case Kind::u32:
        item.number = Number(0, UINT32_MAX);
        break;
      case Kind::f64:
        // A whole number of at most a million times a power of two is exact in a double, for
        // instance 3 and -2 give 0.75. There is no NaN or infinity, so the readers can compare
        // with plain equality.
        item.real = std::ldexp(static_cast<double>(Between(-1000000, 1000000)),
                               static_cast<int>(Between(-60, 60)));
        break;
      case Kind::compact16:
      case Kind::enumeration:
        // The upper limit is that of a signed 16-bit value, since the raw save16_8 is passed a
        // SHORT.
        item.number = Number(0, 0x7FFF);
        break;
      case Kind::compact32:
      case Kind::twip:
        item.number = Number(0, 0x7FFFFFFF);
        break;
      case Kind::point:
      case Kind::size:
      case Kind::rect:
        // The four numbers are drawn apart, so right may be less than left and bottom less than
        // top. None is negative.
        item.rect = {static_cast<std::int32_t>(Number(0, 0x7FFFFFFF)),
                     static_cast<std::int32_t>(Number(0, 0x7FFFFFFF)),
                     static_cast<std::int32_t>(Number(0, 0x7FFFFFFF)),
                     static_cast<std::int32_t>(Number(0, 0x7FFFFFFF))};
        break;
      case Kind::text:
        Text(&item, /*lone=*/true);
        break;
      case Kind::utf8:
        Text(&item, /*lone=*/false);
        break;
      case Kind::date:
        // From 1600, after the Julian gap; as far as the DATE goes.
        item.time = sys_days{std::chrono::year{1600} / 1 / 1} + days{Between(0, 2900000)};
        break;
      case Kind::time:
        // Stored as seconds after the clock's epoch, so time_since_epoch() is the time of day
        // itself. 86399 is 23:59:59, the last second before the value would pass into the next
        // day.
        item.time = sys_seconds{seconds{Between(0, 86399)}};
        break;
      case Kind::date_time:
        // Starts at day zero, so the DATE is never negative. In a negative DATE the fraction still
        // counts forward from midnight, and the plain sum in DateOf would give another moment.
        item.time = kDateZero + days{Between(0, 2900000)} + seconds{Between(0, 86399)};
        break;
      case Kind::block:
        item.block.resize(Pick(40));
        for (std::uint8_t& b : item.block) b = static_cast<std::uint8_t>(random_());
        break;
      default:
        break;
    }
    return item;
  }

  std::mt19937_64 random_;
};

// ---- The layer ----

void WriteItems(tslv::RecordScope& scope, const Node& node) {
  for (const Item& item : node.items) {
    const tslv::Rect& r = item.rect;
    switch (item.kind) {
      case Kind::u8:
        // The overload of write is picked by the argument's type, so the cast decides the width
        // that is written. Without it each integer would go out as 64 bits or not compile.
        scope.write(static_cast<std::uint8_t>(item.number));
        break;
      case Kind::i8:
        scope.write(static_cast<std::int8_t>(item.number));
        break;
      case Kind::i16:
        scope.write(static_cast<std::int16_t>(item.number));
        break;
      case Kind::u16:
        scope.write(static_cast<std::uint16_t>(item.number));
        break;
      case Kind::i32:
        scope.write(static_cast<std::int32_t>(item.number));
        break;
      case Kind::u32:
        scope.write(static_cast<std::uint32_t>(item.number));
        break;
      case Kind::f64:
        scope.write(item.real);
        break;
      case Kind::compact16:
        scope.write_compact16(static_cast<std::uint16_t>(item.number));
        break;
      case Kind::compact32:
        scope.write_compact32(static_cast<std::uint32_t>(item.number));
        break;
      case Kind::enumeration:
        scope.write_enum(static_cast<int>(item.number));
        break;
      case Kind::twip:
        scope.write_twip(static_cast<std::int32_t>(item.number));
        break;
      case Kind::point:
        scope.write_point({r.left, r.top});
        break;
      case Kind::size:
        scope.write_size({r.left, r.top});
        break;
      case Kind::rect:
        scope.write_rect(r);
        break;
      case Kind::text:
        scope.write_string(item.text);
        break;
      case Kind::utf8:
        scope.write_utf8(item.utf8);
        break;
      case Kind::date:
        scope.write_date(std::chrono::floor<days>(item.time));
        break;
      case Kind::time:
        scope.write_time(item.time.time_since_epoch());
        break;
      case Kind::date_time:
        scope.write_date_time(item.time);
        break;
      case Kind::block:
        scope.write_block(item.block);
        break;
      case Kind::child: {
        // Needs a name, as WriteItems takes a reference it can write through. The braces end its
        // life before the next item of the parent is written.
        auto child = scope.record(item.child->type, item.child->schema);
        WriteItems(child, *item.child);
        break;
      }
      default:
        break;
    }
  }
}

// The scope of each record is destroyed at the end of its turn of the loop, before the next record
// opens and before the bytes are taken.
std::vector<std::uint8_t> WriteWithLayer(const std::vector<Node>& tree) {
  tslv::Writer writer;
  for (const Node& node : tree) {
    auto record = writer.record(node.type, node.schema);
    WriteItems(record, node);
  }
  return writer.bytes();
}

// Reads what the node holds; with `part`, stops at a random item and
// leaves the rest unread, as a host that knows only the first values does.
void ReadItems(const tslv::Record& record, const Node& node, std::mt19937* part) {
  // Without a generator all items are read. With one, a third of the records get a stop from 0 to
  // the item count: with 4 items a draw of 7 gives 7 % 5 = 2, so items 0 and 1 are read. The added
  // 1 also avoids dividing by zero for an empty record.
  const std::size_t stop = part != nullptr && (*part)() % 3 == 0
                               ? (*part)() % (node.items.size() + 1)
                               : node.items.size();
  if (node.children_only) {
    std::size_t i = 0;
    for (const tslv::Record& child : record.children()) {
      if (i == stop) break;
      ASSERT_LT(i, node.items.size());
      const Node& expected = *node.items[i].child;
      ASSERT_EQ(expected.type, child.type());
      ASSERT_EQ(expected.schema, child.schema());
      ReadItems(child, expected, part);
      ++i;
    }
    // A count below the number of items is an error only if no early stop was drawn.
    if (stop == node.items.size()) {
      ASSERT_EQ(node.items.size(), i);
    }
    return;
  }
  for (std::size_t i = 0; i < stop; ++i) {
    const Item& item = node.items[i];
    const tslv::Rect& r = item.rect;
    switch (item.kind) {
      case Kind::u8:
        ASSERT_EQ(item.number, record.read<std::uint8_t>());
        break;
      case Kind::i8:
        ASSERT_EQ(item.number, record.read<std::int8_t>());
        break;
      case Kind::i16:
        ASSERT_EQ(item.number, record.read<std::int16_t>());
        break;
      case Kind::u16:
        ASSERT_EQ(item.number, record.read<std::uint16_t>());
        break;
      case Kind::i32:
        ASSERT_EQ(item.number, record.read<std::int32_t>());
        break;
      case Kind::u32:
        ASSERT_EQ(item.number, record.read<std::uint32_t>());
        break;
      case Kind::f64:
        ASSERT_EQ(item.real, record.read<double>());
        break;
      case Kind::compact16:
        ASSERT_EQ(item.number, record.read_compact16());
        break;
      case Kind::compact32:
        ASSERT_EQ(item.number, record.read_compact32());
        break;
      case Kind::enumeration:
        ASSERT_EQ(item.number, record.read_enum());
        break;
      case Kind::twip:
        ASSERT_EQ(item.number, record.read_twip());
        break;
      case Kind::point:
        ASSERT_EQ((tslv::Point{r.left, r.top}), record.read_point());
        break;
      case Kind::size:
        ASSERT_EQ((tslv::Size{r.left, r.top}), record.read_size());
        break;
      case Kind::rect:
        ASSERT_EQ(r, record.read_rect());
        break;
      case Kind::text:
        ASSERT_EQ(item.text, record.read_string());
        break;
      case Kind::utf8:
        ASSERT_EQ(item.utf8, record.read_utf8());
        break;
      case Kind::date:
        ASSERT_EQ(std::chrono::floor<days>(item.time), record.read_date());
        break;
      case Kind::time:
        ASSERT_EQ(item.time.time_since_epoch(), record.read_time());
        break;
      case Kind::date_time:
        ASSERT_EQ(item.time, record.read_date_time());
        break;
      case Kind::block: {
        // The caller has to know the length, so the buffer is sized from the expected item.
        std::vector<std::uint8_t> bytes(item.block.size());
        record.read_block(bytes);
        ASSERT_EQ(item.block, bytes);
        break;
      }
      case Kind::child: {
        const std::optional<tslv::Record> child = record.child();
        ASSERT_TRUE(child);
        ASSERT_EQ(item.child->type, child->type());
        ASSERT_EQ(item.child->schema, child->schema());
        ReadItems(*child, *item.child, part);
        break;
      }
      default:
        break;
    }
  }
  // Checked even if a nested record was left half read: the parent must still end up with nothing
  // remaining.
  if (stop == node.items.size()) {
    ASSERT_EQ(0u, record.remaining());
  }
}

void ReadWithLayer(const std::vector<std::uint8_t>& bytes, const std::vector<Node>& tree,
                   std::mt19937* part) {
  tslv::Reader reader(bytes);
  std::size_t i = 0;
  for (const tslv::Record& record : reader.records()) {
    // Fails on a surplus record before tree[i] is used; the check after the loop catches missing
    // ones.
    ASSERT_LT(i, tree.size());
    ASSERT_EQ(tree[i].type, record.type());
    ASSERT_EQ(tree[i].schema, record.schema());
    ReadItems(record, tree[i], part);
    ++i;
  }
  ASSERT_EQ(tree.size(), i);
}

// ---- The raw interface ----

DATE DateOf(sys_seconds time) {
  // Whole days from day zero plus the part of the day: 06:00 on 1 January 1900 is 2.25. Rounding
  // down keeps the part of the day from being negative for times before 1970.
  const auto day = std::chrono::floor<days>(time);
  return static_cast<double>((day - kDateZero).count()) +
         static_cast<double>((time - day).count()) / 86400.0;
}

// Copies unit by unit, since char16_t and OLECHAR are different types, and passes the length, so
// lone surrogates go through unchanged. The caller frees the result with SysFreeString.
BSTR NewBstr(const std::u16string& text) {
  const std::vector<OLECHAR> units(text.begin(), text.end());
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// Writes one record between startRecord and endRecord; a child does the same inside its parent's
// pair. The function returns void because the ASSERT macros need that.
void RawWrite(ISTSLV3* t, const Node& node) {
  ASSERT_EQ(S_OK, t->startRecord(node.type, node.schema));
  for (const Item& item : node.items) {
    const tslv::Rect& r = item.rect;
    HRESULT hr = S_OK;
    switch (item.kind) {
      case Kind::u8:
        hr = t->saveByte(static_cast<BYTE>(item.number));
        break;
      case Kind::i8:
        hr = t->saveSChar(static_cast<CHAR>(item.number));
        break;
      case Kind::i16:
        hr = t->saveShort(static_cast<SHORT>(item.number));
        break;
      case Kind::u16:
        hr = t->saveUShort(static_cast<USHORT>(item.number));
        break;
      case Kind::i32:
        hr = t->saveLong(static_cast<LONG>(item.number));
        break;
      case Kind::u32:
        hr = t->saveULong(static_cast<ULONG>(item.number));
        break;
      case Kind::f64:
        hr = t->saveDouble(item.real);
        break;
      case Kind::compact16:
        hr = t->save16_8(static_cast<SHORT>(item.number));
        break;
      case Kind::compact32:
        hr = t->save32_16(static_cast<LONG>(item.number));
        break;
      case Kind::enumeration:
        hr = t->saveEnum(static_cast<INT>(item.number));
        break;
      case Kind::twip:
        hr = t->saveTwip(static_cast<LONG>(item.number));
        break;
      case Kind::point:
        hr = t->saveTwipPoint(r.left, r.top);
        break;
      case Kind::size:
        hr = t->saveTwipSize(r.left, r.top);
        break;
      case Kind::rect:
        // The order here is top, bottom, left, right, unlike the left, top, right, bottom of
        // tslv::Rect.
        hr = t->saveTwipRect(r.top, r.bottom, r.left, r.right);
        break;
      // Both kinds are saved from the UTF-16 form, so the byte comparison also demands that
      // write_utf8 gives what a BSTR of the same text gives.
      case Kind::text:
      case Kind::utf8:
        if (item.text.empty()) {
          hr = t->saveByte(0);  // the interface's string save writes nothing for no text
        } else {
          BSTR text = NewBstr(item.text);
          hr = t->saveBSTR(text);
          SysFreeString(text);
        }
        break;
      case Kind::date:
        hr = t->saveDate(DateOf(std::chrono::floor<days>(item.time)));
        break;
      case Kind::time:
        // The whole part of this value is 25569, the day of 1 January 1970; RawReadItems compares
        // only the fraction.
        hr = t->saveTime(DateOf(item.time));
        break;
      case Kind::date_time:
        hr = t->saveDateTime(DateOf(item.time));
        break;
      case Kind::block:
        // No call is made for an empty block, so the layer must write no bytes for one either.
        if (!item.block.empty()) {
          std::vector<std::uint8_t> copy = item.block;
          hr = t->saveBlock(copy.data(), static_cast<ULONG>(copy.size()));
        }
        break;
      case Kind::child:
        RawWrite(t, *item.child);
        break;
      default:
        break;
    }
    ASSERT_EQ(S_OK, hr);
  }
  ASSERT_EQ(S_OK, t->endRecord());
}

std::vector<std::uint8_t> WriteRaw(const std::vector<Node>& tree) {
  tslv::Instance t = tslv::create_instance();
  // EXPECT rather than ASSERT, as this function returns a value.
  EXPECT_EQ(S_OK, t->initWrite());
  for (const Node& node : tree) RawWrite(t.get(), node);
  BYTE* buffer = nullptr;
  ULONG size = 0;
  EXPECT_EQ(S_OK, t->getWriteBuf(&buffer, &size));
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  // The buffer belongs to the caller and is task memory, so it is freed here once its bytes are
  // copied.
  CoTaskMemFree(buffer);
  return bytes;
}

// A host reading the raw way: the header, then the values it knows of, the
// nested records read in place.
void RawReadItems(ISTSLV3* t, const Node& node) {
  // Handed to each load and checked after each item: no value that was written may be reported as
  // lying past the end.
  VARIANT_BOOL end = VARIANT_FALSE;
  for (const Item& item : node.items) {
    const tslv::Rect& r = item.rect;
    switch (item.kind) {
      case Kind::u8: {
        BYTE v = 0;
        t->loadByte(&v, &end);
        ASSERT_EQ(item.number, v);
        break;
      }
      case Kind::i8: {
        CHAR v = 0;
        t->loadSChar(&v, &end);
        // Whether CHAR is signed depends on compiler settings; the cast makes a stored -1 compare
        // as -1 and not 255.
        ASSERT_EQ(item.number, static_cast<std::int8_t>(v));
        break;
      }
      case Kind::i16: {
        SHORT v = 0;
        t->loadShort(&v, &end);
        ASSERT_EQ(item.number, v);
        break;
      }
      case Kind::u16: {
        USHORT v = 0;
        t->loadUShort(&v, &end);
        ASSERT_EQ(item.number, v);
        break;
      }
      case Kind::i32: {
        LONG v = 0;
        t->loadLong(&v, &end);
        ASSERT_EQ(item.number, v);
        break;
      }
      case Kind::u32: {
        ULONG v = 0;
        t->loadULong(&v, &end);
        ASSERT_EQ(item.number, static_cast<std::int64_t>(v));
        break;
      }
      case Kind::f64: {
        DOUBLE v = 0;
        t->loadDouble(&v, &end);
        ASSERT_EQ(item.real, v);
        break;
      }
      case Kind::compact16: {
        USHORT v = 0;
        t->load8_16(&v, &end);
        ASSERT_EQ(item.number, v);
        break;
      }
      case Kind::compact32: {
        ULONG v = 0;
        t->load16_32(&v, &end);
        ASSERT_EQ(item.number, static_cast<std::int64_t>(v));
        break;
      }
      case Kind::enumeration: {
        INT v = 0;
        t->loadEnum(&v, &end);
        ASSERT_EQ(item.number, v);
        break;
      }
      case Kind::twip: {
        LONG v = 0;
        t->loadTwip(&v, &end);
        ASSERT_EQ(item.number, v);
        break;
      }
      case Kind::point: {
        LONG x = 0, y = 0;
        t->loadTwipPoint(&x, &y, &end);
        ASSERT_EQ(r.left, x);
        ASSERT_EQ(r.top, y);
        break;
      }
      case Kind::size: {
        LONG x = 0, y = 0;
        t->loadTwipSize(&x, &y, &end);
        ASSERT_EQ(r.left, x);
        ASSERT_EQ(r.top, y);
        break;
      }
      case Kind::rect: {
        LONG top = 0, bottom = 0, left = 0, right = 0;
        t->loadTwipRect(&top, &bottom, &left, &right, &end);
        ASSERT_EQ(r, (tslv::Rect{left, top, right, bottom}));
        break;
      }
      case Kind::text:
      case Kind::utf8: {
        BSTR text = nullptr;
        ASSERT_EQ(S_OK, t->loadBSTR(&text, &end));
        // SysStringLen gives 0 for a null BSTR, so null reads as empty text.
        const std::u16string got(text, text + SysStringLen(text));
        SysFreeString(text);
        ASSERT_EQ(item.text, got);
        break;
      }
      case Kind::date: {
        DATE v = 0;
        t->loadDate(&v, &end);
        ASSERT_EQ(DateOf(std::chrono::floor<days>(item.time)), v);
        break;
      }
      case Kind::time: {
        DATE v = 0;
        t->loadTime(&v, &end);
        // Drops whatever day the value carries. A fraction of 0.25 gives 21600 seconds, 06:00;
        // rounding is needed since most seconds have no exact binary fraction of a day.
        const double fraction = v - std::floor(v);
        ASSERT_EQ(item.time.time_since_epoch().count(), std::llround(fraction * 86400));
        break;
      }
      case Kind::date_time: {
        DATE v = 0;
        t->loadDateTime(&v, &end);
        // A tenth of a second, in days: enough for rounding, too little to hide a wrong second.
        ASSERT_NEAR(DateOf(item.time), v, 0.1 / 86400);
        break;
      }
      case Kind::block: {
        // The spare byte keeps the buffer from being empty when the block is; it is dropped before
        // the comparison.
        std::vector<std::uint8_t> bytes(item.block.size() + 1);
        if (!item.block.empty()) {
          t->loadBlock(bytes.data(), static_cast<ULONG>(item.block.size()), &end);
        }
        bytes.pop_back();
        ASSERT_EQ(item.block, bytes);
        break;
      }
      case Kind::child: {
        TSLVHeaderDataTag hdr{};
        // A nested header is read with readHeader, a top one with loadHeader. Nothing is called to
        // leave the nested record, so all its values must be read for the parent's next one to
        // follow.
        ASSERT_EQ(S_OK, t->readHeader(&hdr, &end));
        ASSERT_EQ(item.child->type, hdr.recordType);
        ASSERT_EQ(item.child->schema, hdr.schema);
        RawReadItems(t, *item.child);
        break;
      }
      default:
        break;
    }
    ASSERT_FALSE(end);
  }
}

// Takes its own copy because initRead is given a pointer to bytes that are not const; the copy
// lives until reading is over.
void ReadRaw(std::vector<std::uint8_t> bytes, const std::vector<Node>& tree) {
  tslv::Instance t = tslv::create_instance();
  ASSERT_EQ(S_OK, t->initRead(bytes.data(), static_cast<ULONG>(bytes.size())));
  for (const Node& node : tree) {
    TSLVHeaderDataTag hdr{};
    VARIANT_BOOL end = VARIANT_FALSE;
    ASSERT_EQ(S_OK, t->loadHeader(&hdr, &end));
    ASSERT_FALSE(end);
    ASSERT_EQ(node.type, hdr.recordType);
    RawReadItems(t.get(), node);
    // Starts at 1 so that a call which leaves it unset fails the check for zero.
    ULONG unread = 1;
    t->UnreadBytesForCurRec(&unread);
    ASSERT_EQ(0u, unread);
  }
  TSLVHeaderDataTag hdr{};
  VARIANT_BOOL end = VARIANT_FALSE;
  // One more header after the last record must succeed and report the end through the flag, not
  // through the result.
  ASSERT_EQ(S_OK, t->loadHeader(&hdr, &end));
  ASSERT_TRUE(end);
}

TEST(LayerRoundTripTest, RandomTreesGiveTheRawInterfacesBytesAndReadBackBothWays) {
  for (unsigned trial = 1; trial <= 60; ++trial) {
    // The trial is also the seed, so a failure message names the tree to make again.
    SCOPED_TRACE("trial " + std::to_string(trial));
    TreeMaker maker(trial);
    std::vector<Node> tree;
    // One to five records: trial 4 gives five, trial 5 gives one.
    const int records = 1 + static_cast<int>(trial % 5);
    for (int i = 0; i < records; ++i) tree.push_back(maker.Make(0));

    const std::vector<std::uint8_t> layer = WriteWithLayer(tree);
    const std::vector<std::uint8_t> raw = WriteRaw(tree);
    // Once the bytes are equal, reading the layer's output alone covers both writers.
    ASSERT_EQ(ToHex(raw), ToHex(layer));

    ReadWithLayer(layer, tree, nullptr);
    ReadRaw(layer, tree);
    // Read in part: records and nested records left at random, each of
    // them stepped over to where the next value or record begins.
    std::mt19937 part(trial);
    // The generator carries on from pass to pass, so the four passes draw different stops.
    for (int pass = 0; pass < 4; ++pass) ReadWithLayer(layer, tree, &part);
  }
}

}  // namespace
