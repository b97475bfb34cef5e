// An owning interface pointer. It needs nothing but the standard library and
// an interface with AddRef and Release, so the module's own code, the C++
// layer and every program over them hold references with the same one.
#ifndef TSLV_COM_PTR_H_
#define TSLV_COM_PTR_H_

#include <cstddef>
#include <utility>

namespace tslv {

// Holds one counted reference to an interface and releases it when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}  // NOLINT: a null pointer converts as it does for T*
  ComPtr(const ComPtr& other) noexcept : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* p) noexcept {
    ComPtr ptr;
    ptr.p_ = p;
    return ptr;
  }
  // Takes a reference of its own.
  static ComPtr share(T* p) noexcept {
    if (p) p->AddRef();
    return adopt(p);
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // For an [out] parameter: drops what is held and lends the slot.
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  T* detach() noexcept { return std::exchange(p_, nullptr); }
  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

 private:
  T* p_ = nullptr;
};

}  // namespace tslv

#endif  // TSLV_COM_PTR_H_
