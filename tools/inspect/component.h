// Component instances and the streams the tools hand them.
#ifndef TSLV_TOOLS_INSPECT_COMPONENT_H_
#define TSLV_TOOLS_INSPECT_COMPONENT_H_

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include <tslv/com_ptr.h>
#include <tslv/tslv.h>

namespace tslv::inspect {

// A failure of the component or of a platform call, with its code.
class ComponentError : public std::runtime_error {
 public:
  ComponentError(const char* what, HRESULT hr);
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

// An instance made as a host makes it, through the module's class object.
// Throws ComponentError.
ComPtr<ISTSLV3> CreateComponent();

// The finished records of a writer (getWriteBuf). Throws ComponentError.
std::vector<std::uint8_t> WriteBuffer(ISTSLV3* writer);

// A memory stream holding a copy of the bytes. Throws ComponentError.
ComPtr<IStream> StreamOver(std::span<const std::uint8_t> bytes);

}  // namespace tslv::inspect

#endif  // TSLV_TOOLS_INSPECT_COMPONENT_H_
