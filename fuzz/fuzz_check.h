// What every fuzz target shares: the entry point, a check that stops the
// run with the input that broke it, and a cursor over the input's bytes.
//
// A failed check prints what differed and the whole input as hex, in the
// form the sample files take, then aborts: libFuzzer keeps the input as a
// crash, and the plain replay of the samples fails its test.
#ifndef TSLV_FUZZ_FUZZ_CHECK_H_
#define TSLV_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <span>
#include <sstream>
#include <string>
#include <type_traits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tslv::fuzz {

// Marks the input being run, for the report of a failed check.
class CurrentInput {
 public:
  CurrentInput(const std::uint8_t* data, std::size_t size);
  ~CurrentInput();
  CurrentInput(const CurrentInput&) = delete;
  CurrentInput& operator=(const CurrentInput&) = delete;
};

[[noreturn]] void Fail(const char* file, int line, const char* condition, const std::string& what);

// The bytes as the sample files write them, two hex digits a byte, on the
// standard error after a title.
void PrintHex(const char* title, std::span<const std::uint8_t> bytes);

// A number in hex, all its digits: result codes, bit patterns.
template <typename T>
std::string Hex(T value) {
  std::ostringstream out;
  out << std::hex << std::uppercase << std::setfill('0') << std::setw(2 * sizeof(T))
      << static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
  return out.str();
}

// A floating-point number with `digits` significant digits (or, not
// `general`, that many after the point).
template <typename T>
std::string Decimal(T value, int digits, bool general) {
  std::ostringstream out;
  if (!general) out << std::fixed;
  out << std::setprecision(digits) << value;
  return out.str();
}

// Takes the input apart from its front. Past its end every read gives zeros
// and empty spans, so any input is a whole program for a target.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining() const { return size_ - used_; }
  bool empty() const { return used_ == size_; }

  std::uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
  // Most significant byte first, as on the wire.
  std::uint64_t Number(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
    return value;
  }
  std::span<const std::uint8_t> Bytes(std::size_t n) {
    const std::size_t take = n < remaining() ? n : remaining();
    std::span<const std::uint8_t> bytes(data_ + used_, take);
    used_ += take;
    return bytes;
  }
  std::span<const std::uint8_t> Rest() { return Bytes(remaining()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace tslv::fuzz

// FUZZ_CHECK(condition, what << "streamed" << values): the message is made
// only when the check fails.
#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::ostringstream fuzz_check_what;                                        \
      fuzz_check_what << what;                                                   \
      ::tslv::fuzz::Fail(__FILE__, __LINE__, #condition, fuzz_check_what.str()); \
    }                                                                            \
  } while (false)

#endif  // TSLV_FUZZ_FUZZ_CHECK_H_
