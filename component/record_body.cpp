#include "component/record_body.h"

#include <algorithm>
#include <limits>
#include <new>

namespace tslv {

bool RecordBody::Grow(std::size_t n) {
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() / 2 - kHeaderRoom;
  if (n > kLargest - size_) return false;
  // Geometric growth keeps appending n bytes in small pieces O(n).
  const std::size_t needed = size_ + n;
  std::size_t capacity = std::max<std::size_t>(needed, 64);
  if (capacity_ <= kLargest / 2) capacity = std::max(capacity, 2 * capacity_);
  auto* grown = static_cast<std::uint8_t*>(::operator new(kHeaderRoom + capacity, std::nothrow));
  if (grown == nullptr && capacity > needed) {
    capacity = needed;  // no room for the doubling: try for what is needed
    grown = static_cast<std::uint8_t*>(::operator new(kHeaderRoom + capacity, std::nothrow));
  }
  if (grown == nullptr) return false;
  if (size_ != 0) std::memcpy(grown + kHeaderRoom, storage_ + kHeaderRoom, size_);
  ::operator delete(storage_);
  storage_ = grown;
  capacity_ = capacity;
  return true;
}

}  // namespace tslv
