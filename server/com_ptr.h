// An owning interface pointer: one reference, released when it goes.
#ifndef TSLV_SERVER_COM_PTR_H_
#define TSLV_SERVER_COM_PTR_H_

#include <utility>

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  // Takes a reference of its own.
  CComPtr(T* p) : p_(p) {  // NOLINT: implicit, as a raw pointer assigns
    if (p_ != nullptr) p_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
  CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(const CComPtr& other) {
    if (this != &other) CComPtr(other).Swap(*this);
    return *this;
  }
  CComPtr& operator=(CComPtr&& other) noexcept {
    CComPtr(std::move(other)).Swap(*this);
    return *this;
  }

  // Adopts a reference the caller already holds.
  void Attach(T* p) {
    Release();
    p_ = p;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Release() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void Swap(CComPtr& other) noexcept { std::swap(p_, other.p_); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** operator&() {  // for out parameters; the old reference is dropped
    Release();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

#endif  // TSLV_SERVER_COM_PTR_H_
