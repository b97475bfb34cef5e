// The module's owning interface pointer: the public one, under the name and
// with the few members the component's code is written with.
#ifndef TSLV_SERVER_COM_PTR_H_
#define TSLV_SERVER_COM_PTR_H_

#include <tslv/com_ptr.h>

template <class T>
class CComPtr : public tslv::ComPtr<T> {
 public:
  CComPtr() = default;
  // Takes a reference of its own.
  CComPtr(T* p)  // NOLINT: implicit, as a raw pointer assigns
      : tslv::ComPtr<T>(tslv::ComPtr<T>::share(p)) {}

  void Release() { this->reset(); }
  T** operator&() { return this->put(); }  // for out parameters; the old reference is dropped
};

#endif  // TSLV_SERVER_COM_PTR_H_
