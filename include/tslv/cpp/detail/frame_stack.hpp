// The open records of a reader or a writer, outermost first: a stack whose
// storage stays when records end, so that opening one allocates only at a
// new depth.
#ifndef TSLV_CPP_DETAIL_FRAME_STACK_HPP_
#define TSLV_CPP_DETAIL_FRAME_STACK_HPP_

#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <cstddef>
#include <vector>

#include <tslv/cpp/error.hpp>

#if defined(__GNUC__) || defined(__clang__)
#define TSLV_CPP_OUT_OF_LINE [[gnu::noinline]]
#else
#define TSLV_CPP_OUT_OF_LINE
#endif

namespace tslv::detail {

template <typename Frame>
class FrameStack {
 public:
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  Frame& operator[](std::size_t i) noexcept { return frames_[i]; }
  const Frame& operator[](std::size_t i) const noexcept { return frames_[i]; }
  Frame& back() noexcept { return frames_[size_ - 1]; }
  const Frame& back() const noexcept { return frames_[size_ - 1]; }
  const Frame* data() const noexcept { return frames_.data(); }
  // The next slot, holding what a record ended before left in it.
  Frame& push() {
    if (size_ == capacity_) [[unlikely]]
      Grow();
    return frames_[size_++];
  }
  void pop() noexcept { --size_; }
  void truncate(std::size_t size) noexcept { size_ = size; }
  void clear() noexcept { size_ = 0; }

 private:
  // Out of line but not cold: a fresh stack grows on its first push, and
  // a call known to be cold would make the caller's loops after it cold too.
  TSLV_CPP_OUT_OF_LINE void Grow() {
    frames_.resize(size_ + 1);
    capacity_ = frames_.size();
  }

  std::vector<Frame> frames_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // frames_.size(), kept apart from its division
};

}  // namespace tslv::detail

#endif  // TSLV_CPP20
#endif  // TSLV_CPP_DETAIL_FRAME_STACK_HPP_
