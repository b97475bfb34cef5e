// A working buffer for one call: on the stack while it is small, on the heap
// once it grows, and released with the buffer on every path out.
#ifndef TSLV_COMPONENT_SCRATCH_BUFFER_H_
#define TSLV_COMPONENT_SCRATCH_BUFFER_H_

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace tslv {

template <typename T, std::size_t kInline>
class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  T* data() { return data_; }
  std::size_t capacity() const { return capacity_; }

  // Makes room for at least n elements, keeping the ones held so far. False
  // when memory is exhausted; the buffer then stays as it was.
  bool Reserve(std::size_t n) {
    if (n <= capacity_) return true;
    std::unique_ptr<T[]> grown(new (std::nothrow) T[n]);
    if (!grown) return false;
    std::copy_n(data_, capacity_, grown.get());
    heap_ = std::move(grown);
    data_ = heap_.get();
    capacity_ = n;
    return true;
  }

 private:
  T inline_[kInline];
  std::unique_ptr<T[]> heap_;
  T* data_ = inline_;
  std::size_t capacity_ = kInline;
};

}  // namespace tslv

#endif  // TSLV_COMPONENT_SCRATCH_BUFFER_H_
