// A growable run of value bytes, with room kept in front of it for a
// record's header, so that header and body can leave in one piece. Emptied,
// it keeps its storage: the record stack keeps one for the bodies of all
// open records, and once it has grown a record costs no allocation.
#ifndef TSLV_COMPONENT_RECORD_BODY_H_
#define TSLV_COMPONENT_RECORD_BODY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <tslv/wire/format.h>

namespace tslv {

class RecordBody {
 public:
  // The most bytes a header takes: header word, type word, schema, length.
  static constexpr std::size_t kHeaderRoom = wire::kMaxHeaderSize;

  RecordBody() = default;
  RecordBody(const RecordBody&) = delete;
  RecordBody& operator=(const RecordBody&) = delete;
  RecordBody(RecordBody&& other) noexcept
      : storage_(std::exchange(other.storage_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  RecordBody& operator=(RecordBody&& other) noexcept {
    Swap(other);
    return *this;
  }
  void Swap(RecordBody& other) noexcept {
    std::swap(storage_, other.storage_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  ~RecordBody() { ::operator delete(storage_); }

  // The value bytes so far, and room for a header right in front of them.
  const std::uint8_t* data() const {
    return storage_ == nullptr ? nullptr : storage_ + kHeaderRoom;
  }
  // Where the value bytes begin, with kHeaderRoom bytes free before it;
  // null until the body has storage (Extend gives it some).
  std::uint8_t* header_room_end() { return storage_ == nullptr ? nullptr : storage_ + kHeaderRoom; }
  std::size_t size() const { return size_; }
  // The bytes that can be appended before the body must grow.
  std::size_t room() const { return capacity_ - size_; }
  std::size_t capacity() const { return capacity_; }

  void Clear() { size_ = 0; }
  // Drops the bytes from size on.
  void Truncate(std::size_t size) { size_ = size; }
  std::uint8_t* mutable_data() { return header_room_end(); }

  // Makes room for n more bytes, at least one, and returns where they go;
  // null when memory is exhausted, and then nothing has changed. Commit(n)
  // takes them in. A body without storage has capacity_ 0, so it grows here.
  std::uint8_t* Extend(std::size_t n) {
    if (capacity_ - size_ < n && !Grow(n)) return nullptr;
    return storage_ + kHeaderRoom + size_;
  }
  void Commit(std::size_t n) { size_ += n; }

  // Appends n bytes; false, with nothing appended, when memory is exhausted.
  bool Append(const void* bytes, std::size_t n) {
    if (n == 0) return true;
    std::uint8_t* to = Extend(n);
    if (to == nullptr) return false;
    std::memcpy(to, bytes, n);
    size_ += n;
    return true;
  }

 private:
  bool Grow(std::size_t n);

  std::uint8_t* storage_ = nullptr;  // kHeaderRoom bytes, then capacity_ bytes
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tslv

#endif  // TSLV_COMPONENT_RECORD_BODY_H_
