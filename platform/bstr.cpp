// Counted UTF-16 strings. The block holds the byte count, the text and one
// NUL unit; a BSTR points just past the count.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <tslv/platform/oleauto.h>

#include "platform/test_seams.h"

namespace {

using ByteCount = std::uint32_t;
constexpr std::size_t kPrefixBytes = sizeof(ByteCount);
constexpr std::size_t kNulBytes = sizeof(OLECHAR);

// The bytes of the text are left for the caller to fill; the NUL unit after
// them is written here. An odd byte count puts the NUL at an odd offset, so
// it is written bytewise.
BSTR AllocateBytes(std::uint64_t text_bytes) {
  if (text_bytes > UINT32_MAX || tslv::test_seams::AllocationFails()) return nullptr;
  auto* block = static_cast<unsigned char*>(
      std::malloc(kPrefixBytes + static_cast<std::size_t>(text_bytes) + kNulBytes));
  if (block == nullptr) return nullptr;
  const auto count = static_cast<ByteCount>(text_bytes);
  std::memcpy(block, &count, sizeof count);
  std::memset(block + kPrefixBytes + count, 0, kNulBytes);
  return reinterpret_cast<BSTR>(block + kPrefixBytes);
}

unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - kPrefixBytes; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  std::size_t length = 0;
  while (psz[length] != 0) ++length;
  if (length > UINT32_MAX / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  const std::uint64_t bytes = std::uint64_t{ui} * sizeof(OLECHAR);
  BSTR bstr = AllocateBytes(bytes);
  if (bstr == nullptr) return nullptr;
  if (strIn != nullptr) {
    std::memcpy(bstr, strIn, static_cast<std::size_t>(bytes));
  } else {
    std::memset(bstr, 0, static_cast<std::size_t>(bytes));
  }
  return bstr;
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  BSTR bstr = AllocateBytes(len);
  if (bstr == nullptr) return nullptr;
  if (psz != nullptr) {
    std::memcpy(bstr, psz, len);
  } else {
    std::memset(bstr, 0, len);
  }
  return bstr;
}

void SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(BlockOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  ByteCount count;
  std::memcpy(&count, BlockOf(bstr), sizeof count);
  return count;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
