// The two ways of the C++ layer: the reader and writer of memory, on the
// wire core, and those of tslv::com::reader and tslv::com::writer, which go
// through the component. Both run the same program over the same bytes.
// Every call must give the same value on both, or the same tslv::Error
// (fault, code, offset and path), and after it both must stand alike: the
// reader's offset and size, every record handle's bounds and what it has
// left, every iterator, the writer's open records and scopes. Each way on
// its own keeps the bounds: a handle's remaining() within its value area
// and 0 once it is known to be left, and after an error a step of more
// than remains is read_past_record, and moves nothing.
//
// Input: a mode byte, even for reading, odd for writing. Reading: the
// length n of the program, n bytes of program, then the data. Writing: the
// program. A program is ops, each an op byte (taken modulo the number of
// ops) and the bytes of its operands; past its end the program stops. The
// tables are at the top of samples/layer_ways.hex.
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <tslv/com.hpp>

#include "fuzz/fuzz_check.h"
#include "fuzz/host_values.h"

// The forms the layer's rewrite adds: the try_ form of every read,
// write(std::span<const T>) and UTF-8 as std::u8string_view. Set to 1 once
// they are in; the ops stay numbered alike either way, so that one sample
// means the same program in both builds.
#ifndef TSLV_FUZZ_LAYER_NEXT_API
#define TSLV_FUZZ_LAYER_NEXT_API 1
#endif

namespace tslv::fuzz {
namespace {

// Caps the ops run from one input, ops that turn out to do nothing included. A reading program has
// a one-byte length, so at most 255 bytes and 255 ops, and stays under the cap by itself; a
// writing program is the whole rest of the input and can reach it, after which its remaining bytes
// are ignored.
constexpr int kMostCalls = 256;
// A slot operand is one byte modulo this, so byte 11 means slot 3. Changing it, or either of the
// two counts below, changes which slot the bytes of existing samples select.
constexpr std::size_t kHandles = 8;
constexpr std::size_t kIterators = 2;
constexpr std::size_t kScopes = 8;

// ---- Outcomes of one call on one way ----

struct Done {
  // Stands in for the result of a call that returns void, so that Outcome, Same and Text need no
  // special case: two such calls that went through compare equal.
  bool operator==(const Done&) const = default;
};

// The parts of a tslv::Error copied out of the exception, since the comparison happens after the
// handler has ended. `what` is carried for the message only; CheckSame does not compare it, so the
// two ways may word a fault differently.
struct Thrown {
  Fault fault = Fault::failure;
  HRESULT code = 0;
  std::uint64_t offset = 0;
  std::string path;
  std::string what;
};

// After Catch exactly one of the two is set. For a try_ read T is itself a std::optional: a set
// `value` holding an empty optional means that the call answered "none", which is a result and not
// an error.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::optional<Thrown> error;
};

// What stays of a Record once read: all but its place in the reader.
struct Facts {
  // remaining() is left out because reads change it; CheckState compares it separately. The fields
  // kept here are the ones that must agree between the two ways for as long as a handle is held.
  Header header;
  std::uint64_t offset = 0;
  std::uint64_t value_offset = 0;
  std::uint64_t end_offset = 0;
  std::uint32_t index = 0;
  std::uint32_t depth = 0;
  bool operator==(const Facts&) const = default;
};

// Also tests each record it is given: the three shortcut accessors must repeat what header() says.
// As CheckState calls this for each held handle, that test runs again after each call.
Facts FactsOf(const Record& r) {
  const bool same = r.type() == r.header().type && r.schema() == r.header().schema &&
                    r.length() == r.header().length;
  FUZZ_CHECK(same, "type(), schema() and length() differ from header()");
  return {r.header(), r.offset(), r.value_offset(), r.end_offset(), r.index(), r.depth()};
}

// ---- Values as text, for the messages of failed checks ----

template <typename T>
std::string Text(const T& value);
// The containers are declared ahead of the bodies because a std::vector of a built-in type brings
// in only namespace std by argument lookup. Without these lines a nested case such as an optional
// of a vector would not find its overload.
template <typename T>
std::string Text(const std::optional<T>& v);
template <typename T>
std::string Text(const std::vector<T>& v);
template <typename T, typename U>
std::string Text(const std::pair<T, U>& p);

std::string Text(Done) { return "done"; }
std::string Text(bool b) { return b ? "true" : "false"; }
// Seventeen significant digits identify a finite double, and the bits tell apart what the decimal
// text cannot, such as two NaNs. Negative zero prints as "-0 (8000000000000000)".
std::string Text(double d) {
  return Decimal(d, 17, true) + " (" + Hex(std::bit_cast<std::uint64_t>(d)) + ")";
}
// Units are printed in hex because lone surrogates and NULs have no readable form. The opening u"
// is two characters long, so the size test skips the space before the first unit only: 'A'
// followed by 0xD83D gives u"0041 D83D".
std::string Text(const std::u16string& s) {
  std::string out = "u\"";
  for (char16_t c : s) {
    if (out.size() > 3) out += ' ';
    out += Hex(static_cast<std::uint16_t>(c));
  }
  return out + "\"";
}
// Bytes in hex, for text that need not be valid UTF-8. The cast to an unsigned byte keeps each at
// two digits: 0xC3 prints as C3 even where char is signed.
std::string Text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (out.size() > 1) out += ' ';
    out += Hex(static_cast<std::uint8_t>(c));
  }
  return out + "\"";
}
std::string Text(const Header& h) {
  return "header{type " + std::to_string(h.type) + ", schema " + std::to_string(h.schema) +
         ", length " + std::to_string(h.length) + ", header length " +
         std::to_string(h.header_length) + "}";
}
std::string Text(const Facts& f) {
  return Text(f.header) + " at " + std::to_string(f.offset) + " values " +
         std::to_string(f.value_offset) + ".." + std::to_string(f.end_offset) + " index " +
         std::to_string(f.index) + " depth " + std::to_string(f.depth);
}
std::string Text(const Point& p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}
std::string Text(const Size& s) {
  return "(" + std::to_string(s.cx) + " x " + std::to_string(s.cy) + ")";
}
std::string Text(const Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}
// Prints the bare count in whatever unit the type has, so the same number means days for a date
// and seconds for a time; the name of the call in the message tells which.
template <typename Rep, typename Period>
std::string Text(std::chrono::duration<Rep, Period> d) {
  return std::to_string(d.count()) + " ticks";
}
template <typename Duration>
std::string Text(std::chrono::sys_time<Duration> t) {
  return Text(t.time_since_epoch()) + " from 1970";
}
template <typename T>
std::string Text(const std::optional<T>& v) {
  return v ? Text(*v) : std::string("none");
}
template <typename T>
std::string Text(const std::vector<T>& v) {
  std::string out = "[";
  for (const T& e : v) out += (out.size() > 1 ? ", " : "") + Text(e);
  return out + "]";
}
template <typename T, typename U>
std::string Text(const std::pair<T, U>& p) {
  return Text(p.first) + ", " + Text(p.second);
}
template <typename T>
std::string Text(const T& value) {
  // The fallback for integers. A type with no overload of its own stops the build here instead of
  // printing something misleading. Widening by signedness makes the byte 0xFF print as 255 from
  // std::uint8_t and as -1 from std::int8_t.
  static_assert(std::is_integral_v<T>);
  return std::to_string(
      static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(value));
}

std::string Text(const Thrown& e) {
  std::ostringstream out;
#if TSLV_FUZZ_LAYER_NEXT_API
  out << name_of(e.fault);
#else
  out << "fault " << static_cast<int>(e.fault);
#endif
  // The code is printed in hex with its digits in full, and an offset of Error::npos as a word, so
  // that it is not mistaken for a huge position in the data.
  out << " code " << Hex(e.code) << " offset "
      << (e.offset == Error::npos ? std::string("npos") : std::to_string(e.offset)) << " path \""
      << e.path << "\": " << e.what;
  return out.str();
}

template <typename T>
std::string Text(const Outcome<T>& o) {
  // Relies on Catch having set one of the two: with no error, `value` is dereferenced without a
  // test.
  return o.error ? "error " + Text(*o.error) : Text(*o.value);
}

// Doubles alike to the bit, NaNs too, also inside the containers, whose
// overloads are declared first so that each finds the others.
template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b);
template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b);
template <typename T, typename U>
bool Same(const std::pair<T, U>& a, const std::pair<T, U>& b);
bool Same(double a, double b) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  // A double returned by value on 32-bit x86 passes through the x87
  // registers, which make a signalling NaN quiet: NaNs are alike there.
  if (std::isnan(a) && std::isnan(b)) return true;
#endif
  // Plain == would be wrong in both directions: it calls 0.0 and -0.0 equal though their bits
  // differ, and calls a NaN unequal to an identical NaN. The bytes decoded or written are what
  // matters here.
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
// For types whose == is exact. A double goes to the overload above instead, because a function
// that is no template wins when both match equally well.
template <typename T>
bool Same(const T& a, const T& b) {
  return a == b;
}
template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b) {
  // Two empty optionals are alike. When only one holds a value the first test already fails, so
  // the dereferences run only with both set.
  return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}
template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!Same(a[i], b[i])) return false;
  }
  return true;
}
template <typename T, typename U>
bool Same(const std::pair<T, U>& a, const std::pair<T, U>& b) {
  return Same(a.first, b.first) && Same(a.second, b.second);
}

// Runs one call; every fault of the layer is a tslv::Error.
template <typename Call>
auto Catch(const char* name, Call&& call) {
  using Result = std::invoke_result_t<Call&>;
  using Value = std::conditional_t<std::is_void_v<Result>, Done, std::decay_t<Result>>;
  // `Value` is the call's result with references and const removed, so the outcome owns a copy
  // that outlives the call; void becomes Done.
  Outcome<Value> out;
  try {
    if constexpr (std::is_void_v<Result>) {
      call();
      out.value = Done{};
    } else {
      // emplace sets the outer optional even when the call returned an empty std::optional, which
      // keeps "answered none" apart from "threw".
      out.value.emplace(call());
    }
  } catch (const Error& e) {
    out.error = Thrown{e.fault(), e.code(), e.offset(), e.path(), e.what()};
  } catch (const std::exception& e) {
    // Fail does not return, so an exception of another type ends the run here and no Outcome
    // leaves this function with both members empty.
    FUZZ_CHECK(false, name << " threw " << e.what() << ", which is no tslv::Error");
  }
  return out;
}

template <typename T>
void CheckSame(const char* name, const Outcome<T>& core, const Outcome<T>& com) {
  // Three cases: one way threw and the other did not, which fails; both threw, and fault, code,
  // offset and path must match; both returned, and the values must match by Same.
  bool same = core.error.has_value() == com.error.has_value();
  if (same && core.error) {
    same = core.error->fault == com.error->fault && core.error->code == com.error->code &&
           core.error->offset == com.error->offset && core.error->path == com.error->path;
  } else if (same) {
    same = Same(*core.value, *com.value);
  }
  FUZZ_CHECK(same,
             name << ": the core gave " << Text(core) << "; the component gave " << Text(com));
}

// Calls one of the fixed widths: f.template operator()<T>().
template <typename F>
void WithFixed(std::uint8_t which, F&& f) {
  // The operand is reduced modulo the seven types: 9 gives 2, std::int16_t, and 13 gives 6,
  // double. The cases are part of the sample format, so reordering them changes what existing
  // samples read and write.
  switch (which % 7) {
    case 0:
      return f.template operator()<std::uint8_t>();
    case 1:
      return f.template operator()<std::int8_t>();
    case 2:
      return f.template operator()<std::int16_t>();
    case 3:
      return f.template operator()<std::uint16_t>();
    case 4:
      return f.template operator()<std::int32_t>();
    case 5:
      return f.template operator()<std::uint32_t>();
    default:
      return f.template operator()<double>();
  }
}

// ---- Reading ----

enum ReadOp : std::uint8_t {
  // The position in this list is the op's number in the samples: the op byte is taken modulo
  // kReadOps, 31 here, so 0x21 (33) runs op 2, kChildren. Inserting an op renumbers those after
  // it, and even one added at the end changes the meaning of bytes from 31 up.
  kNext,
  kRecords,
  kChildren,
  kStep,
  kTake,
  kChild,
  kRead,
  kReadSpan,
  kTryRead,
  kReadCompact16,
  kReadCompact32,
  kReadEnum,
  kReadTwip,
  kReadPoint,
  kReadSize,
  kReadRect,
  kReadString,
  kReadUtf8,
  kReadDate,
  kReadTime,
  kReadDateTime,
  kReadBlock,
  kSkip,
  kSkipBytes,
  kRemaining,
  kPath,
  kFacts,
  kReaderOffset,
  kCopyHandle,
  kDropHandle,
  kTryOther,
  // The count of the ops, not an op: the modulo in RunReading keeps it from reaching
  // ReadRun::Call.
  kReadOps
};

// One side of the comparison: a reader and what was drawn from it. Members are destroyed in
// reverse order, so iterators and handles go before the reader they came from.
struct ReadWay {
  std::optional<Reader> reader;
  std::array<std::optional<Record>, kHandles> handles;
  std::array<std::optional<RecordIterator>, kIterators> iterators;
  std::u16string text = u"kept";  // reused by read_string(text)
  // Both ways start from the same text that is not empty, so a failed read that clears the string
  // on one way only shows up as a difference.
  std::string utf8 = "kept";
};

// Runs each op on both ways in lockstep and keeps a small model beside them: `left_` marks the
// handles known to have been passed, and `level_` the parent each iterator walks. Once Both has
// returned the two ways are known to agree, so the methods look at `core_` alone to decide what is
// held.
class ReadRun {
 public:
  ReadRun(std::span<const std::uint8_t> data, Instance instance) {
    // The lambda runs once for each way, and only the component's branch moves from `instance`, so
    // it is moved once. If opening fails alike on both, both readers stay empty and open() tells
    // the caller to stop.
    Both("opening the readers", -1, [&](ReadWay& way) {
      if (&way == &core_) {
        way.reader.emplace(data);
      } else {
        way.reader.emplace(com::reader(data, std::move(instance)));
      }
    });
  }

  bool open() const { return core_.reader.has_value(); }
  void Call(ReadOp op, FuzzInput& in);

 private:
  // Runs `call` on both ways, the core first; `handle` is the slot of the
  // record it reads, -1 for none. The outcomes must agree, then the state.
  template <typename Call>
  void Both(const char* name, int handle, Call&& call) {
    // The order matters: outcomes are compared first, so from then on `core.error` speaks for both
    // ways, and the state is checked last. Callers update `left_` after this returns, so a new
    // mark is tested by the next CheckState, not by this one.
    const auto core = Catch(name, [&] { return call(core_); });
    const auto com = Catch(name, [&] { return call(com_); });
    CheckSame(name, core, com);
    if (core.error && handle >= 0) StepPastAfterError(name, static_cast<std::size_t>(handle));
    CheckState(name);
  }
  // A value read from the record in slot h, if there is one.
  template <typename Read>
  void Value(const char* name, std::size_t h, Read&& read) {
    // An empty slot makes the op do nothing. `read_one` is set only once the read has returned, so
    // a read that threw leaves the model unchanged.
    if (!core_.handles[h]) return;
    bool read_one = false;
    Both(name, static_cast<int>(h), [&](ReadWay& way) {
      auto value = read(*way.handles[h]);
      read_one = true;
      return value;
    });
    // A read leaves every record open inside the one it reads.
    if (read_one) LeaveInside(h);
  }

  void CheckState(const char* after);
  void StepPastAfterError(const char* after, std::size_t h);
  void TryOther(std::size_t h, std::uint8_t which, std::uint8_t count);

  // What is known to be left: a record once left is left for good.
  bool Inside(std::size_t j, const Record& outer) const {
    // Slot j must be held. The range is half open: with an outer record whose values span 10..30,
    // a deeper record at 14 is inside, and one at 30 already belongs to what follows. The outer
    // record is not inside itself, since its depth is not greater than its own.
    const Record& r = *core_.handles[j];
    return r.depth() > outer.depth() && r.offset() >= outer.value_offset() &&
           r.offset() < outer.end_offset();
  }
  // Marks the records nested in the one in slot h, at whatever depth, but not that record, which
  // can still be read.
  void LeaveInside(std::size_t h) {
    const Record outer = *core_.handles[h];
    for (std::size_t j = 0; j < kHandles; ++j) {
      if (core_.handles[j] && Inside(j, outer)) left_[j] = true;
    }
  }
  // A step of a level reached `next` (none at its end): every record of
  // that level before it is left, and all inside them. `parent` is the slot
  // whose level it is, or -1 for the top level.
  void LeaveBefore(const Record* parent, const std::optional<Record>& next) {
    // A null `parent` means the top level, where each held handle is considered; otherwise only
    // those inside it. With `next` at offset 40, a record ending at 40 or before is marked, while
    // one that ends at 60 still encloses it and is not. With no `next`, each handle considered is
    // marked.
    for (std::size_t j = 0; j < kHandles; ++j) {
      if (!core_.handles[j] || (parent != nullptr && !Inside(j, *parent))) continue;
      if (!next || core_.handles[j]->end_offset() <= next->offset()) left_[j] = true;
    }
  }

  ReadWay core_;
  ReadWay com_;
  // True only where the model is sure; false claims nothing. A slot's mark is cleared when a
  // record is put into it and copied along with a copied handle. A mark on an empty slot has no
  // effect, as the mark is looked at only for held handles.
  std::array<bool, kHandles> left_{};
  // The record whose children each iterator steps through; none for the top.
  std::array<std::optional<Record>, kIterators> level_;
};

// Compares what can be seen of both ways without reading on: first whether the readers exist, then
// their position, then the handles, then the iterators. It must not move anything, since it runs
// between the ops of a program.
void ReadRun::CheckState(const char* after) {
  if (!core_.reader || !com_.reader) {
    FUZZ_CHECK(core_.reader.has_value() == com_.reader.has_value(),
               "after " << after << " one reader is open, the other not");
    return;
  }
  FUZZ_CHECK(core_.reader->offset() == com_.reader->offset(),
             "after " << after << " the core's reader is at " << core_.reader->offset()
                      << ", the component's at " << com_.reader->offset());
  FUZZ_CHECK(core_.reader->size() == com_.reader->size(),
             "after " << after << " the readers' sizes differ");
  for (std::size_t h = 0; h < kHandles; ++h) {
    const std::optional<Record>& a = core_.handles[h];
    const std::optional<Record>& b = com_.handles[h];
    FUZZ_CHECK(a.has_value() == b.has_value(),
               "after " << after << " handle " << h << " is held on one way only");
    if (!a) continue;
    FUZZ_CHECK(FactsOf(*a) == FactsOf(*b), "after " << after << " handle " << h << " is "
                                                    << Text(FactsOf(*a)) << " on the core, "
                                                    << Text(FactsOf(*b)) << " on the component");
    // Each way is held to the bounds by itself. Comparing the two with each other would let
    // through a wrong count that both share.
    for (const Record* r : {&*a, &*b}) {
      const std::uint64_t left = r->remaining();
      FUZZ_CHECK(left <= r->end_offset() - r->value_offset(),
                 "after " << after << " handle " << h << " has " << left
                          << " bytes left, more than its value area of " << r->length());
      FUZZ_CHECK(r->at_end() == (left == 0),
                 "after " << after << " handle " << h << ": at_end() and remaining() disagree");
      FUZZ_CHECK(!left_[h] || left == 0, "after " << after << " handle " << h
                                                  << " was left, yet has " << left
                                                  << " bytes to read");
    }
    FUZZ_CHECK(a->remaining() == b->remaining(),
               "after " << after << " handle " << h << " has " << a->remaining()
                        << " bytes left on the core, " << b->remaining() << " on the component");
  }
  for (std::size_t i = 0; i < kIterators; ++i) {
    const std::optional<RecordIterator>& a = core_.iterators[i];
    const std::optional<RecordIterator>& b = com_.iterators[i];
    FUZZ_CHECK(a.has_value() == b.has_value(),
               "after " << after << " iterator " << i << " is held on one way only");
    if (!a) continue;
    // An iterator at its end must not be dereferenced, so the two must agree on being at the end
    // before their records are looked at.
    const bool a_end = *a == std::default_sentinel;
    FUZZ_CHECK(a_end == (*b == std::default_sentinel),
               "after " << after << " iterator " << i << " is at its end on one way only");
    if (a_end) continue;
    FUZZ_CHECK(FactsOf(**a) == FactsOf(**b), "after " << after << " iterator " << i << " stands at "
                                                      << Text(FactsOf(**a)) << " on the core, at "
                                                      << Text(FactsOf(**b)) << " on the component");
    FUZZ_CHECK((*a)->remaining() == (*b)->remaining(),
               "after " << after << " iterator " << i << "'s record has different bytes left");
    FUZZ_CHECK((*a)->remaining() <= (*a)->length(),
               "after " << after << " iterator " << i << "'s record has more left than it holds");
  }
}

// After a fault, the record still keeps its bounds: a step of one byte more
// than is left is refused, the same way on both, and moves nothing. A
// record left has nothing left, and a step on it is refused as a misuse
// (or with the fault that ended the reading of the data).
void ReadRun::StepPastAfterError(const char* after, std::size_t h) {
  // Both calls this before CheckState, so the two remaining() values have not been compared yet;
  // the loop at the end does that as well, by holding both ways to the core's count.
  if (!core_.handles[h]) return;
  std::uint64_t before = 0;
  const auto step = [&](ReadWay& way) {
    const Record& r = *way.handles[h];
    before = r.remaining();
    return Catch("skip(remaining() + 1)", [&] { r.skip(before + 1); });
  };
  const auto core = step(core_);
  // `before` is shared by the two steps and the component's step overwrites it, so the core's
  // count is saved in between.
  const std::uint64_t core_before = before;
  const auto com = step(com_);
  CheckSame("skip(remaining() + 1) after an error", core, com);
  FUZZ_CHECK(core.error, "after an error of " << after << ", skip(" << core_before + 1
                                              << ") of a record with " << core_before
                                              << " bytes left went through");
  const Fault fault = core.error->fault;
  // With 5 bytes left, skip(6) may fail only as read_past_record. The other faults are accepted
  // only when nothing was left, where the record may have been passed or the data may have ended
  // in a fault.
  const bool allowed =
      fault == Fault::read_past_record ||
      (core_before == 0 && (fault == Fault::misuse || fault == Fault::truncated_header ||
                            fault == Fault::length_past_data || fault == Fault::failure));
  FUZZ_CHECK(allowed,
             "after an error of " << after << ", skip(remaining() + 1) gave " << Text(*core.error));
  for (const ReadWay* way : {&core_, &com_}) {
    FUZZ_CHECK(way->handles[h]->remaining() == core_before,
               "after an error of " << after << ", a refused skip moved the record from "
                                    << core_before << " bytes left to "
                                    << way->handles[h]->remaining());
  }
}

// Turns one operand byte into a skip length. Below 0x80 it is the length itself, 0 to 127;
// otherwise its value modulo 8 picks a large one. So 0x81 gives 0xFFFF, 0x84 gives 0x100000000,
// the first that does not fit 32 bits, and 0x86 gives the greatest 64-bit value, which would wrap
// if added to an offset.
std::uint64_t SkipCount(std::uint8_t b) {
  if ((b & 0x80) == 0) return b;
  constexpr std::uint64_t kLarge[] = {0x100,
                                      0xFFFF,
                                      0x10000,
                                      0xFFFFFFFF,
                                      0x100000000,
                                      std::uint64_t{1} << 63,
                                      ~std::uint64_t{0},
                                      ~std::uint64_t{0} - 1};
  return kLarge[b % 8];
}

void ReadRun::TryOther([[maybe_unused]] std::size_t h, [[maybe_unused]] std::uint8_t which,
                       [[maybe_unused]] std::uint8_t count) {
#if TSLV_FUZZ_LAYER_NEXT_API
  if (!core_.handles[h]) return;
  // Slot -1 keeps Both from following an error with the over-long skip. Only an answer that holds
  // a value marks the nested records as left; "none" leaves the model as it was.
  const auto value = [&](const char* name, auto read) {
    bool got = false;
    Both(name, -1, [&](ReadWay& way) {
      auto v = read(*way.handles[h]);
      got = got || v;
      return v;
    });
    if (got) LeaveInside(h);
  };
  // Values 0 to 12 name a read, and 13 and 14 both go to the span form. There `which` also gives
  // the length and `count` the type: 28 is 13 modulo 15 and 1 modulo 9, a span of one element.
  switch (which % 15) {
    case 0:
      return value("try_read_compact16", [](const Record& r) { return r.try_read_compact16(); });
    case 1:
      return value("try_read_compact32", [](const Record& r) { return r.try_read_compact32(); });
    case 2:
      return value("try_read_enum", [](const Record& r) { return r.try_read_enum(); });
    case 3:
      return value("try_read_twip", [](const Record& r) { return r.try_read_twip(); });
    case 4:
      return value("try_read_point", [](const Record& r) { return r.try_read_point(); });
    case 5:
      return value("try_read_size", [](const Record& r) { return r.try_read_size(); });
    case 6:
      return value("try_read_rect", [](const Record& r) { return r.try_read_rect(); });
    case 7:
      return value("try_read_string", [](const Record& r) { return r.try_read_string(); });
    case 8:
      return value("try_read_utf8", [](const Record& r) { return r.try_read_utf8(); });
    case 9:
      return value("try_read_date", [](const Record& r) { return r.try_read_date(); });
    case 10:
      return value("try_read_time", [](const Record& r) { return r.try_read_time(); });
    case 11:
      return value("try_read_date_time", [](const Record& r) { return r.try_read_date_time(); });
    case 12:
      return value("try_read_block", [&](const Record& r) {
        std::vector<std::uint8_t> bytes(count);
        // The bool answer is turned into an optional of the buffer, so the bytes are compared when
        // the read succeeded and only the refusal when it did not.
        return r.try_read_block(bytes) ? std::optional(bytes) : std::nullopt;
      });
    default:
      return WithFixed(count, [&]<typename T>() {
        value("try_read(span)", [&](const Record& r) {
          std::vector<T> values(which % 9);
          return r.try_read(std::span<T>(values)) ? std::optional(values) : std::nullopt;
        });
      });
  }
#endif
}

// Runs one op. Operands are drawn before the test for an empty slot, so how many bytes an op takes
// depends on the op and not on the state. A new op must keep to this, or one skipped op would
// shift the meaning of the rest of the program. Past the program's end operands read as 0.
void ReadRun::Call(ReadOp op, FuzzInput& in) {
  const auto slot = [&] { return static_cast<std::size_t>(in.Byte() % kHandles); };
  switch (op) {
    case kNext: {
      const std::size_t h = slot();
      std::optional<Record> found;
      bool stepped = false;
      Both("next()", -1, [&](ReadWay& way) {
        // If next() throws, the assignment does not happen: the slot keeps its old record and that
        // record's mark, and `stepped` stays false so nothing is marked as left.
        way.handles[h] = way.reader->next();
        left_[h] = false;
        if (&way == &core_) found = way.handles[h];
        stepped = true;
        return way.handles[h] ? std::optional(FactsOf(*way.handles[h])) : std::nullopt;
      });
      if (stepped) LeaveBefore(nullptr, found);
      return;
    }
    case kRecords:
    case kChildren: {
      const std::size_t p = op == kChildren ? slot() : 0;
      const std::size_t i = in.Byte() % kIterators;
      if (op == kChildren && !core_.handles[p]) return;
      // Emptied before the new begin, so that when begin() throws the slot is empty on both ways,
      // not holding an iterator of an earlier level.
      core_.iterators[i].reset();
      com_.iterators[i].reset();
      const std::optional<Record> parent = op == kChildren ? core_.handles[p] : std::nullopt;
      bool begun = false;
      Both(op == kChildren ? "children().begin()" : "records().begin()",
           op == kChildren ? static_cast<int>(p) : -1, [&](ReadWay& way) {
             way.iterators[i] = op == kChildren ? way.handles[p]->children().begin()
                                                : way.reader->records().begin();
             begun = true;
           });
      if (begun) {
        // A copy of the parent record, not its slot number: the slot may be refilled or dropped
        // while the iterator goes on stepping through that level.
        level_[i] = parent;
        const RecordIterator& it = *core_.iterators[i];
        const std::optional<Record> at =
            it == std::default_sentinel ? std::nullopt : std::optional(*it);
        LeaveBefore(parent ? &*parent : nullptr, at);
        // The parent is read where it stands: what was open in it is left.
        if (parent) LeaveInside(p);
      }
      return;
    }
    case kStep: {
      const std::size_t i = in.Byte() % kIterators;
      // As a range-for loop: never past the end, and gone after a throw.
      if (!core_.iterators[i] || *core_.iterators[i] == std::default_sentinel) return;
      bool stepped = false;
      Both("++iterator", -1, [&](ReadWay& way) {
        try {
          ++*way.iterators[i];
        } catch (...) {
          // Dropped and rethrown: Catch still records the error, and CheckState then sees the slot
          // empty on both ways. Later steps on this slot do nothing until a new begin fills it.
          way.iterators[i].reset();
          throw;
        }
        if (&way == &core_) stepped = true;
      });
      if (stepped) {
        const RecordIterator& it = *core_.iterators[i];
        LeaveBefore(level_[i] ? &*level_[i] : nullptr,
                    it == std::default_sentinel ? std::nullopt : std::optional(*it));
      }
      return;
    }
    case kTake: {
      const std::size_t i = in.Byte() % kIterators;
      const std::size_t h = slot();
      if (!core_.iterators[i] || *core_.iterators[i] == std::default_sentinel) return;
      Both("*iterator", -1, [&](ReadWay& way) {
        // The first star opens the optional, the second reads the iterator. The slot gets a copy
        // of the record, and the iterator stays where it was.
        way.handles[h] = **way.iterators[i];
        left_[h] = false;
        return FactsOf(*way.handles[h]);
      });
      return;
    }
    case kChild: {
      const std::size_t p = slot();
      const std::size_t h = slot();
      if (!core_.handles[p]) return;
      // Copied because h may equal p: the child then replaces its parent in the slot, and the
      // parent's bounds are still needed to find the earlier siblings it leaves behind.
      const Record parent = *core_.handles[p];
      std::optional<Record> found;
      bool stepped = false;
      Both("child()", static_cast<int>(p), [&](ReadWay& way) {
        std::optional<Record> child = way.handles[p]->child();
        way.handles[h] = child;
        left_[h] = false;
        if (&way == &core_) found = child;
        stepped = true;
        return child ? std::optional(FactsOf(*child)) : std::nullopt;
      });
      if (stepped) LeaveBefore(&parent, found);
      return;
    }
    case kRead: {
      const std::size_t h = slot();
      return WithFixed(in.Byte(), [&]<typename T>() {
        Value("read<T>()", h, [](const Record& r) { return r.read<T>(); });
      });
    }
    case kReadSpan: {
      const std::size_t h = slot();
      const std::uint8_t which = in.Byte();
      // 0 to 16 elements, so the empty span is drawn too. The vector starts as zeros and its
      // contents are compared only when the read succeeded.
      const std::size_t count = in.Byte() % 17;
      return WithFixed(which, [&]<typename T>() {
        Value("read(std::span<T>)", h, [&](const Record& r) {
          std::vector<T> values(count);
          r.read(std::span<T>(values));
          return values;
        });
      });
    }
    case kTryRead: {
      const std::size_t h = slot();
      return WithFixed(in.Byte(), [&]<typename T>() {
        if (!core_.handles[h]) return;
        bool got = false;
        // Passes no slot, so an error here is not followed by the over-long skip, unlike the plain
        // reads. An empty result is an answer, and only a value marks the nested records as left.
        Both("try_read<T>()", -1, [&](ReadWay& way) {
          const std::optional<T> v = way.handles[h]->template try_read<T>();
          got = got || v.has_value();
          return v;
        });
        if (got) LeaveInside(h);
      });
    }
    case kReadCompact16:
      return Value("read_compact16()", slot(), [](const Record& r) { return r.read_compact16(); });
    case kReadCompact32:
      return Value("read_compact32()", slot(), [](const Record& r) { return r.read_compact32(); });
    case kReadEnum:
      return Value("read_enum()", slot(), [](const Record& r) { return r.read_enum(); });
    case kReadTwip:
      return Value("read_twip()", slot(), [](const Record& r) { return r.read_twip(); });
    case kReadPoint:
      return Value("read_point()", slot(), [](const Record& r) { return r.read_point(); });
    case kReadSize:
      return Value("read_size()", slot(), [](const Record& r) { return r.read_size(); });
    case kReadRect:
      return Value("read_rect()", slot(), [](const Record& r) { return r.read_rect(); });
    case kReadString: {
      const std::size_t h = slot();
      const bool reuse = in.Byte() & 1;
      if (!core_.handles[h]) return;
      bool read_one = false;
      // Goes to Both and not through Value because the reusing form needs the way's own string,
      // which Value does not hand to its callback.
      Both("read_string()", static_cast<int>(h), [&](ReadWay& way) {
        const Record& r = *way.handles[h];
        std::u16string text;
        if (reuse) {
          r.read_string(way.text);
          text = way.text;
        } else {
          text = r.read_string();
        }
        read_one = true;
        return text;
      });
      if (read_one) LeaveInside(h);
      // The reused string is kept as the read left it, thrown or not.
      FUZZ_CHECK(core_.text == com_.text, "read_string(text) left " << Text(core_.text)
                                                                    << " on the core, "
                                                                    << Text(com_.text));
      return;
    }
    case kReadUtf8: {
      const std::size_t h = slot();
      const bool reuse = in.Byte() & 1;
      if (!core_.handles[h]) return;
      bool read_one = false;
      Both("read_utf8()", static_cast<int>(h), [&](ReadWay& way) {
        const Record& r = *way.handles[h];
        std::string text;
        if (reuse) {
          r.read_utf8(way.utf8);
          text = way.utf8;
        } else {
          text = r.read_utf8();
        }
        read_one = true;
        return text;
      });
      if (read_one) LeaveInside(h);
      FUZZ_CHECK(core_.utf8 == com_.utf8, "read_utf8(text) left " << Text(core_.utf8)
                                                                  << " on the core, "
                                                                  << Text(com_.utf8));
      return;
    }
    case kReadDate:
      return Value("read_date()", slot(), [](const Record& r) { return r.read_date(); });
    case kReadTime:
      return Value("read_time()", slot(), [](const Record& r) { return r.read_time(); });
    case kReadDateTime:
      return Value("read_date_time()", slot(), [](const Record& r) { return r.read_date_time(); });
    case kReadBlock: {
      const std::size_t h = slot();
      const std::size_t count = in.Byte();
      return Value("read_block()", h, [&](const Record& r) {
        std::vector<std::uint8_t> bytes(count);
        r.read_block(bytes);
        return bytes;
      });
    }
    case kSkip: {
      const std::size_t h = slot();
      if (!core_.handles[h]) return;
      bool skipped = false;
      Both("skip()", static_cast<int>(h), [&](ReadWay& way) {
        way.handles[h]->skip();
        skipped = true;
      });
      // skip() without a count gives up the whole record, so the record is marked along with those
      // inside it, and the next CheckState demands remaining() of 0. skip(n) marks only what is
      // inside.
      if (skipped) {
        LeaveInside(h);
        left_[h] = true;
      }
      return;
    }
    case kSkipBytes: {
      const std::size_t h = slot();
      const std::uint64_t n = SkipCount(in.Byte());
      return Value("skip(n)", h, [&](const Record& r) {
        r.skip(n);
        return Done{};
      });
    }
    case kRemaining: {
      const std::size_t h = slot();
      if (!core_.handles[h]) return;
      return Both("remaining(), at_end()", -1, [&](ReadWay& way) {
        const Record& r = *way.handles[h];
        return std::pair(r.remaining(), r.at_end());
      });
    }
    case kPath: {
      const std::size_t h = slot();
      if (!core_.handles[h]) return;
      return Both("path()", -1, [&](ReadWay& way) { return way.handles[h]->path(); });
    }
    case kFacts: {
      const std::size_t h = slot();
      if (!core_.handles[h]) return;
      return Both("header(), offsets, index(), depth()", -1,
                  [&](ReadWay& way) { return FactsOf(*way.handles[h]); });
    }
    case kReaderOffset:
      return Both("offset(), size()", -1, [&](ReadWay& way) {
        return std::pair(way.reader->offset(), way.reader->size());
      });
    case kCopyHandle: {
      const std::size_t from = slot();
      const std::size_t to = slot();
      // Copies an empty slot too, which empties the target. The mark goes along: a copy of a
      // record already left must have nothing to read either. No call is compared here, so the
      // state check is made directly.
      for (ReadWay* way : {&core_, &com_}) way->handles[to] = way->handles[from];
      left_[to] = left_[from];
      return CheckState("a copy of a handle");
    }
    case kDropHandle: {
      const std::size_t h = slot();
      for (ReadWay* way : {&core_, &com_}) way->handles[h].reset();
      return;
    }
    case kTryOther: {
      const std::size_t h = slot();
      const std::uint8_t which = in.Byte();
      return TryOther(h, which, in.Byte());
    }
    case kReadOps:
      return;
  }
}

void RunReading(FuzzInput& in) {
  // One byte of length, then the program, then the data: 00 02 00 03 followed by data runs next()
  // into slot 3, the first 00 being the mode. If the input is shorter than the length says, the
  // program gets what there is and the data is empty.
  const std::size_t program_size = in.Byte();
  const std::span<const std::uint8_t> program_bytes = in.Bytes(program_size);
  const std::span<const std::uint8_t> data = in.Rest();
  // The program gets its own cursor, so an op whose operands run out reads zeros and does not eat
  // into the data.
  FuzzInput program(program_bytes.data(), program_bytes.size());
  ReadRun run(data, create_instance());
  // Both ways refused the data with the same error, which was already compared, so there is no
  // reader to run ops on.
  if (!run.open()) return;
  for (int call = 0; call < kMostCalls && !program.empty(); ++call) {
    run.Call(static_cast<ReadOp>(program.Byte() % kReadOps), program);
  }
}

// ---- Writing ----

enum WriteOp : std::uint8_t {
  // Numbered by position like the reading ops, here modulo 22: op byte 0x16 (22) is kRecord again.
  kRecord,
  kCloseScope,
  kDropScope,
  kMoveScope,
  kWrite,
  kWriteSpan,
  kWriteCompact16,
  kWriteCompact32,
  kWriteEnum,
  kWriteTwip,
  kWritePoint,
  kWriteSize,
  kWriteRect,
  kWriteString,
  kWriteUtf8,
  kWriteUtf8Chars,
  kWriteDate,
  kWriteTime,
  kWriteDateTime,
  kWriteBlock,
  kBytes,
  kCloseWriter,
  kWriteOps
};

// One side of the comparison when writing. The scopes are destroyed before the writer, being
// declared after it; WriteRun::Finish normally empties them earlier, under comparison.
struct WriteWay {
  std::optional<Writer> writer;
  std::array<std::optional<RecordScope>, kScopes> scopes;
};

// Text of UTF-16 units: any units (through the host's BSTR draw), or picked
// from units that matter to the encoder, NULs and lone surrogates among them.
std::u16string DrawUnits(FuzzInput& in) {
  const std::uint8_t how = in.Byte();
  std::u16string units;
  if (how & 1) {
    // Only the units are wanted, so the BSTR is freed at once. The draw may return a null one,
    // which SysFreeString accepts.
    SysFreeString(DrawBstr(in, &units));
    return units;
  }
  // Holds the last and first units around the steps in UTF-8 length: 0x7F and 0x80, 0x7FF and
  // 0x800. Order matters for the surrogates: picks 8 and 9 form the pair D83D DE00, while 9 and 8
  // are two lone ones.
  static constexpr char16_t kPicks[] = {u'A',   u'\0',  0x7F,   0x80,   0xE9,   0x7FF,
                                        0x800,  0x20AC, 0xD83D, 0xDE00, 0xD800, 0xDBFF,
                                        0xDC00, 0xDFFF, 0xFFFD, 0xFFFF};
  for (std::size_t n = (how >> 1) % 24; n > 0 && !in.empty(); --n) {
    units.push_back(kPicks[in.Byte() % std::size(kPicks)]);
  }
  return units;
}

// UTF-8: any bytes, or pieces well-formed and not: overlong forms, encoded
// surrogates, cut sequences, values past U+10FFFF, NULs.
std::string DrawUtf8(FuzzInput& in) {
  // The low bit chooses the form and the rest the length: odd takes up to 63 raw bytes, even up to
  // 15 pieces, so 0x06 asks for three pieces.
  const std::uint8_t how = in.Byte();
  if (how & 1) {
    const auto bytes = in.Bytes((how >> 1) % 64);
    return std::string(bytes.begin(), bytes.end());
  }
  // The NUL needs its length given, since a view made from the bare literal would end before it.
  // Pieces can also join: the cut C3 followed by 80 is the well-formed U+00C0, so a whole text may
  // be valid though its pieces are not.
  static constexpr std::string_view kPieces[] = {"A",
                                                 std::string_view("\0", 1),
                                                 "\x7F",
                                                 "\xC3\xA9",
                                                 "\xE2\x82\xAC",
                                                 "\xF0\x9F\x98\x80",
                                                 "\xF4\x8F\xBF\xBF",
                                                 "\xF4\x90\x80\x80",
                                                 "\xED\xA0\x80",
                                                 "\xED\xBF\xBF",
                                                 "\xC0\x80",
                                                 "\xE0\x80\x80",
                                                 "\xC3",
                                                 "\xE2\x82",
                                                 "\x80",
                                                 "\xFF"};
  std::string text;
  for (std::size_t n = (how >> 1) % 16; n > 0 && !in.empty(); --n) {
    text += kPieces[in.Byte() % std::size(kPieces)];
  }
  return text;
}

// 30 December 1899, the day the years 100 to 9999 are counted from here.
constexpr std::int64_t kDayZero = -25569;
// Counted from 1 January 1970, as std::chrono counts: -25569 - 657434 = -683003.
constexpr std::int64_t kFirstDay = kDayZero - 657434;  // 1 January 100
// Both ends included: 657434 days before day zero, day zero itself and 2958465 after it make
// 3615900. A remainder by this therefore runs from 0, 1 January 100, to 3615899, 31 December 9999.
constexpr std::int64_t kDaysInRange = 3615900;         // to 31 December 9999

// A day in the years 100 to 9999, or any 32-bit day count, or any 64-bit one.
std::chrono::sys_days DrawDay(FuzzInput& in) {
  const std::uint8_t kind = in.Byte() % 3;
  std::int64_t days;
  if (kind == 0) {
    // The remainder is unsigned and must be cast before the negative first day is added.
    days = kFirstDay + static_cast<std::int64_t>(in.Number(4) % kDaysInRange);
  } else if (kind == 1) {
    // The cast through 32 bits gives the sign: FF FF FF FF is day -1, 31 December 1969.
    days = static_cast<std::int32_t>(in.Number(4));
  } else {
    // Far out, but within what seconds can count: beyond it the layer's
    // conversion to seconds overflows (reported; widen once it refuses).
    days = static_cast<std::int64_t>(in.Number(8)) % (INT64_MAX / 86400);
  }
  return std::chrono::sys_days{std::chrono::days{days}};
}

std::chrono::sys_seconds DrawMoment(FuzzInput& in) {
  // An even byte gives a moment in the years 100 to 9999: a day and a second within it, 0 to
  // 86399. The second counts forward even before 1970, so day -1 and second 1 make -86399, one
  // second into 31 December 1969.
  if (in.Byte() % 2 == 0) {
    const std::int64_t day = kFirstDay + static_cast<std::int64_t>(in.Number(4) % kDaysInRange);
    return std::chrono::sys_seconds{
        std::chrono::seconds{day * 86400 + static_cast<std::int64_t>(in.Number(3) % 86400)}};
  }
  // Short of the least count of seconds by a day: the layer's floor to the
  // day overflows there (reported; widen once it refuses).
  return std::chrono::sys_seconds{
      std::chrono::seconds{static_cast<std::int64_t>(in.Number(8)) % (INT64_MAX - 86400)}};
}

template <typename T>
T DrawFixed(FuzzInput& in) {
  // Takes as many bytes as the type is wide, most significant first, so FF is -1 as std::int8_t. A
  // double is made from its bits, so NaNs and infinities can be drawn as well.
  const std::uint64_t bits = in.Number(sizeof(T));
  if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(bits);
  } else {
    return static_cast<T>(bits);
  }
}

// The writing counterpart of ReadRun. State is compared after each call, but the bytes written
// only when a program asks for them and in Finish, so a difference in the output alone may surface
// several ops after the one that caused it.
class WriteRun {
 public:
  explicit WriteRun(Instance instance) {
    Both("making the writers", [&](WriteWay& way) {
      if (&way == &core_) {
        way.writer.emplace();
      } else {
        way.writer.emplace(com::writer(std::move(instance)));
      }
    });
  }

  bool open() const { return core_.writer.has_value(); }
  void Call(WriteOp op, FuzzInput& in);
  void Finish();

 private:
  template <typename Call>
  void Both(const char* name, Call&& call) {
    const auto core = Catch(name, [&] { return call(core_); });
    const auto com = Catch(name, [&] { return call(com_); });
    CheckSame(name, core, com);
    CheckState(name);
  }
  // A write into the writer's innermost record (target 0) or into the
  // scope in slot target - 1.
  template <typename Write>
  void Into(const char* name, std::size_t target, Write&& write) {
    // A write to an empty slot is dropped, after its operands have been drawn. A scope that is
    // held but closed is still written to, and both ways must then answer alike. The callbacks
    // take auto& because Writer and RecordScope are different types.
    if (target != 0 && !core_.scopes[target - 1]) return;
    Both(name, [&](WriteWay& way) {
      if (target == 0) return write(*way.writer);
      return write(*way.scopes[target - 1]);
    });
  }
  void CheckState(const char* after);

  WriteWay core_;
  WriteWay com_;
};

void WriteRun::CheckState(const char* after) {
  // When making the writers failed alike on both, there is nothing further to compare.
  if (!core_.writer || !com_.writer) {
    FUZZ_CHECK(core_.writer.has_value() == com_.writer.has_value(),
               "after " << after << " one writer is made, the other not");
    return;
  }
  FUZZ_CHECK(core_.writer->open_records() == com_.writer->open_records(),
             "after " << after << " the core has " << core_.writer->open_records()
                      << " records open, the component " << com_.writer->open_records());
  for (std::size_t s = 0; s < kScopes; ++s) {
    const std::optional<RecordScope>& a = core_.scopes[s];
    const std::optional<RecordScope>& b = com_.scopes[s];
    FUZZ_CHECK(a.has_value() == b.has_value(),
               "after " << after << " scope " << s << " is held on one way only");
    if (a) {
      FUZZ_CHECK(a->is_open() == b->is_open(),
                 "after " << after << " scope " << s << " is open on one way only");
    }
  }
}

void WriteRun::Call(WriteOp op, FuzzInput& in) {
  // Nine targets for eight slots: 0 is the writer, 1 to 8 the scopes in slots 0 to 7, so byte 9 is
  // the writer again. A plain slot operand has no such shift.
  const auto target = [&] { return static_cast<std::size_t>(in.Byte() % (kScopes + 1)); };
  const auto slot = [&] { return static_cast<std::size_t>(in.Byte() % kScopes); };
  switch (op) {
    case kRecord: {
      const std::size_t from = target();
      const std::uint8_t flags = in.Byte();
      // The low two bits of the flags say whether a schema and a type follow as two bytes each.
      // Without them the type is the upper six bits and the schema the default: flags 0x14 open a
      // record of type 5 with no further bytes before the slot.
      const auto type = static_cast<std::uint16_t>(flags & 2 ? in.Number(2) : flags >> 2);
      const auto schema = static_cast<std::uint16_t>(flags & 1 ? in.Number(2) : kDefaultSchema);
      const std::size_t to = slot();
      if (from != 0 && !core_.scopes[from - 1]) return;
      // Into a slot that holds a scope: the one held goes, which ends it.
      return Both("record()", [&](WriteWay& way) {
        // The new record is opened before the target slot is touched. The slot may hold the very
        // scope it is opened from, and if record() throws the slot keeps what it had.
        RecordScope scope = from == 0 ? way.writer->record(type, schema)
                                      : way.scopes[from - 1]->record(type, schema);
        way.scopes[to] = std::move(scope);
      });
    }
    case kCloseScope: {
      const std::size_t s = slot();
      if (!core_.scopes[s]) return;
      // Closing keeps the scope in its slot, so later ops can still write to it or close it again;
      // kDropScope instead destroys it and empties the slot.
      return Both("scope.close()", [&](WriteWay& way) { way.scopes[s]->close(); });
    }
    case kDropScope: {
      const std::size_t s = slot();
      return Both("a scope dropped", [&](WriteWay& way) { way.scopes[s].reset(); });
    }
    case kMoveScope: {
      const std::size_t from = slot();
      const std::size_t to = slot();
      if (!core_.scopes[from] || from == to) return;
      // The scope moved from stays, refusing every write.
      return Both("a scope moved",
                  [&](WriteWay& way) { way.scopes[to] = std::move(*way.scopes[from]); });
    }
    case kWrite: {
      const std::size_t t = target();
      return WithFixed(in.Byte(), [&]<typename T>() {
        // Drawn once, outside the call that runs on both ways. Drawn inside, the component would
        // get the next bytes of the program instead of the same value.
        const T value = DrawFixed<T>(in);
        Into("write(T)", t, [&](auto& w) { w.write(value); });
      });
    }
    case kWriteSpan: {
      const std::size_t t = target();
      const std::uint8_t which = in.Byte();
      const std::size_t count = in.Byte() % 17;
      return WithFixed(which, [&]<typename T>() {
        std::vector<T> values;
        // The elements are drawn whether or not the span form is built in, so the ops after this
        // one start at the same byte in both builds.
        for (std::size_t i = 0; i < count; ++i) values.push_back(DrawFixed<T>(in));
#if TSLV_FUZZ_LAYER_NEXT_API
        Into("write(std::span<const T>)", t, [&](auto& w) { w.write(std::span<const T>(values)); });
#else
        static_cast<void>(t);
#endif
      });
    }
    case kWriteCompact16: {
      const std::size_t t = target();
      const auto value = static_cast<std::uint16_t>(in.Number(2));
      return Into("write_compact16()", t, [&](auto& w) { w.write_compact16(value); });
    }
    case kWriteCompact32: {
      const std::size_t t = target();
      const auto value = static_cast<std::uint32_t>(in.Number(4));
      return Into("write_compact32()", t, [&](auto& w) { w.write_compact32(value); });
    }
    case kWriteEnum: {
      const std::size_t t = target();
      const auto value = static_cast<int>(static_cast<std::int32_t>(in.Number(4)));
      return Into("write_enum()", t, [&](auto& w) { w.write_enum(value); });
    }
    case kWriteTwip: {
      const std::size_t t = target();
      const auto value = static_cast<std::int32_t>(in.Number(4));
      return Into("write_twip()", t, [&](auto& w) { w.write_twip(value); });
    }
    case kWritePoint: {
      const std::size_t t = target();
      // A braced list is evaluated left to right, so the first four bytes are the first member;
      // function arguments would give no such order.
      const Point p{DrawFixed<std::int32_t>(in), DrawFixed<std::int32_t>(in)};
      return Into("write_point()", t, [&](auto& w) { w.write_point(p); });
    }
    case kWriteSize: {
      const std::size_t t = target();
      const Size s{DrawFixed<std::int32_t>(in), DrawFixed<std::int32_t>(in)};
      return Into("write_size()", t, [&](auto& w) { w.write_size(s); });
    }
    case kWriteRect: {
      const std::size_t t = target();
      // Set field by field, so the order of the operands is fixed here as left, top, right, bottom
      // and does not rest on how the struct declares them.
      Rect r;
      r.left = DrawFixed<std::int32_t>(in);
      r.top = DrawFixed<std::int32_t>(in);
      r.right = DrawFixed<std::int32_t>(in);
      r.bottom = DrawFixed<std::int32_t>(in);
      return Into("write_rect()", t, [&](auto& w) { w.write_rect(r); });
    }
    case kWriteString: {
      const std::size_t t = target();
      const std::u16string text = DrawUnits(in);
      return Into("write_string()", t, [&](auto& w) { w.write_string(text); });
    }
    case kWriteUtf8: {
      const std::size_t t = target();
      const std::string text = DrawUtf8(in);
      return Into("write_utf8(std::string_view)", t, [&](auto& w) { w.write_utf8(text); });
    }
    case kWriteUtf8Chars: {
      const std::size_t t = target();
      const std::string text = DrawUtf8(in);
#if TSLV_FUZZ_LAYER_NEXT_API
      // The same bytes retyped as char8_t, malformed ones too, so this op feeds the other overload
      // from the same kind of draw as kWriteUtf8.
      const std::u8string chars(text.begin(), text.end());
      return Into("write_utf8(std::u8string_view)", t,
                  [&](auto& w) { w.write_utf8(std::u8string_view(chars)); });
#else
      static_cast<void>(t);
      return;
#endif
    }
    case kWriteDate: {
      const std::size_t t = target();
      const std::chrono::sys_days day = DrawDay(in);
      return Into("write_date()", t, [&](auto& w) { w.write_date(day); });
    }
    case kWriteTime: {
      const std::size_t t = target();
      // Even stays within one day, 0 to 86399 seconds; odd takes eight bytes as a signed count, so
      // negative times and times beyond a day reach the writer as well.
      const std::uint8_t kind = in.Byte();
      const std::chrono::seconds time{kind % 2 == 0
                                          ? static_cast<std::int64_t>(in.Number(3) % 86400)
                                          : static_cast<std::int64_t>(in.Number(8))};
      return Into("write_time()", t, [&](auto& w) { w.write_time(time); });
    }
    case kWriteDateTime: {
      const std::size_t t = target();
      const std::chrono::sys_seconds moment = DrawMoment(in);
      return Into("write_date_time()", t, [&](auto& w) { w.write_date_time(moment); });
    }
    case kWriteBlock: {
      const std::size_t t = target();
      const std::uint8_t how = in.Byte();
      std::vector<std::uint8_t> bytes;
      // Odd repeats one byte up to 1199 times, so a few bytes of input make a long block; even
      // copies up to 127 bytes from the program itself.
      if (how & 1) {
        // A run long enough for the longer length forms.
        const auto count = static_cast<std::size_t>(in.Number(2) % 1200);
        bytes.assign(count, in.Byte());
      } else {
        const auto taken = in.Bytes(how >> 1);
        bytes.assign(taken.begin(), taken.end());
      }
      return Into("write_block()", t, [&](auto& w) { w.write_block(bytes); });
    }
    case kBytes:
      // May come while records are still open; whatever the answer is, bytes or an error, it must
      // be the same on both ways.
      return Both("bytes()", [](WriteWay& way) { return way.writer->bytes(); });
    case kCloseWriter:
      return Both("close()", [](WriteWay& way) { way.writer->close(); });
    case kWriteOps:
      return;
  }
}

// Every scope goes, in slot order; then the bytes must be the same.
void WriteRun::Finish() {
  // Slot order need not be nesting order, so an outer scope may go before one opened inside it,
  // and the two ways must cope with that alike. Resetting an empty slot does nothing.
  for (std::size_t s = 0; s < kScopes; ++s) {
    Both("a scope dropped at the end", [&](WriteWay& way) { way.scopes[s].reset(); });
  }
  Both("bytes() at the end", [](WriteWay& way) { return way.writer->bytes(); });
  // The program may have closed the writer already, in which case this is a repeated close. The
  // bytes are asked for on both sides of it, so their state after closing is compared too.
  Both("close() at the end", [](WriteWay& way) { way.writer->close(); });
  Both("bytes() after close()", [](WriteWay& way) { return way.writer->bytes(); });
}

void RunWriting(FuzzInput& in) {
  WriteRun run(create_instance());
  if (!run.open()) return;
  // There is no length byte here: the rest of the input is the program, and each op takes its
  // operands from the same cursor.
  for (int call = 0; call < kMostCalls && !in.empty(); ++call) {
    run.Call(static_cast<WriteOp>(in.Byte() % kWriteOps), in);
  }
  // Runs also when the cap on calls was reached, so the final bytes are compared for each program
  // whose writers could be made.
  run.Finish();
}

}  // namespace
}  // namespace tslv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tslv::fuzz;
  // Must stay alive for the whole run, as it marks the input that a failed check reports.
  CurrentInput current(data, size);
  FuzzInput in(data, size);
  // An empty input reads as mode 0, so it becomes a reading run with an empty program and no data.
  if (in.Byte() % 2 == 0) {
    RunReading(in);
  } else {
    RunWriting(in);
  }
  return 0;
}
