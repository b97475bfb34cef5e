// What every fuzz target shares: the entry point, a check that stops the
// run with the input that broke it, and a cursor over the input's bytes.
//
// A failed check prints what differed and the whole input as hex, in the
// form the seed files take, then aborts: libFuzzer keeps the input as a
// crash, and the plain replay of the seeds fails its test.
#ifndef TSLV_FUZZ_FUZZ_CHECK_H_
#define TSLV_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <span>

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

[[noreturn]] void Fail(const char* file, int line, const char* condition, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The bytes as the seed files write them: two hex digits a byte.
void PrintHex(std::span<const std::uint8_t> bytes);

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

#define FUZZ_CHECK(condition, ...)                                                     \
  do {                                                                                 \
    if (!(condition)) ::tslv::fuzz::Fail(__FILE__, __LINE__, #condition, __VA_ARGS__); \
  } while (false)

#endif  // TSLV_FUZZ_FUZZ_CHECK_H_
