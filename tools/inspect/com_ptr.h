// Holds one reference to an interface and releases it at the end.
#ifndef TSLV_TOOLS_INSPECT_COM_PTR_H_
#define TSLV_TOOLS_INSPECT_COM_PTR_H_

#include <utility>

namespace tslv::inspect {

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over the reference that `pointer` carries.
  explicit ComPtr(Interface* pointer) : pointer_(pointer) {}
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.pointer_, nullptr));
    return *this;
  }
  ~ComPtr() { reset(); }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For a function that hands out a new reference.
  Interface** out() {
    reset();
    return &pointer_;
  }
  void reset(Interface* pointer = nullptr) {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = pointer;
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_COM_PTR_H_
