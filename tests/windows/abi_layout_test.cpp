// What a host of either bitness relies on, built for each: the layout of
// the structures it passes, as the system's headers and the module's own
// type library give it, and the method table the type library describes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include <tslv/tslv.h>

namespace {

#ifdef _WIN64
constexpr std::size_t kPointer = 8;
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr std::size_t kPointer = 4;
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif
static_assert(sizeof(void*) == kPointer);

struct Field {
  const wchar_t* name;
  std::size_t offset;
};

template <std::size_t N>
const Field* Find(const Field (&fields)[N], const wchar_t* name) {
  for (const Field& field : fields)
    if (name != nullptr && std::wcscmp(field.name, name) == 0) return &field;
  return nullptr;
}

std::string Narrow(const wchar_t* name) {  // ASCII names
  return name == nullptr ? std::string("(none)") : std::string(name, name + std::wcslen(name));
}

// The documented VARIANT: 16 bytes on 32-bit Windows, 24 on 64-bit, the
// value after four 16-bit words, a record's two pointers side by side.
TEST(AbiLayoutTest, VariantHasTheSystemsLayout) {
  EXPECT_EQ(kPointer == 4 ? 16u : 24u, sizeof(VARIANT));
  EXPECT_EQ(8u, alignof(VARIANT));
  EXPECT_EQ(0u, offsetof(VARIANT, vt));
  EXPECT_EQ(2u, offsetof(VARIANT, wReserved1));
  EXPECT_EQ(4u, offsetof(VARIANT, wReserved2));
  EXPECT_EQ(6u, offsetof(VARIANT, wReserved3));
  EXPECT_EQ(8u, offsetof(VARIANT, llVal));
  EXPECT_EQ(8u, offsetof(VARIANT, dblVal));
  EXPECT_EQ(8u, offsetof(VARIANT, date));
  EXPECT_EQ(8u, offsetof(VARIANT, bstrVal));
  EXPECT_EQ(8u, offsetof(VARIANT, byref));
  EXPECT_EQ(8u, offsetof(VARIANT, pvRecord));
  EXPECT_EQ(8u + kPointer, offsetof(VARIANT, pRecInfo));
  // A DECIMAL overlays the whole of it, its type word in the reserved one.
  EXPECT_EQ(16u, sizeof(DECIMAL));
  EXPECT_EQ(0u, offsetof(VARIANT, decVal));
  EXPECT_EQ(8u, sizeof(DATE));
  EXPECT_EQ(2u, sizeof(VARIANT_BOOL));
  EXPECT_EQ(kPointer, sizeof(BSTR));
}

// The module's type library, as a host's tools read it.
class TypeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = TSLV_MODULE_FILE;
    const std::wstring name(path.begin(), path.end());  // an ASCII path
    ASSERT_EQ(S_OK, LoadTypeLibEx(name.c_str(), REGKIND_NONE, &library_));
  }
  void TearDown() override {
    if (library_ != nullptr) library_->Release();
  }

  // The library's one record, found by its name.
  ITypeInfo* Record(const wchar_t* wanted) {
    for (UINT i = 0; i < library_->GetTypeInfoCount(); ++i) {
      TYPEKIND kind{};
      BSTR name = nullptr;
      if (library_->GetTypeInfoType(i, &kind) != S_OK || kind != TKIND_RECORD) continue;
      library_->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr);
      const bool found = name != nullptr && std::wcscmp(name, wanted) == 0;
      SysFreeString(name);
      ITypeInfo* info = nullptr;
      if (found && library_->GetTypeInfo(i, &info) == S_OK) return info;
    }
    return nullptr;
  }

  ITypeLib* library_ = nullptr;
};

TEST_F(TypeLibraryTest, IsBuiltForThisBitness) {
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, library_->GetLibAttr(&attributes));
  EXPECT_EQ(kSysKind, attributes->syskind);
  EXPECT_TRUE(IsEqualGUID(LIBID_QuorvelTSLVLib, attributes->guid));
  library_->ReleaseTLibAttr(attributes);
}

// The header record a host declares from the type library has the size and
// the offsets the C++ declaration has.
TEST_F(TypeLibraryTest, HeaderRecordMatchesTheDeclaration) {
  EXPECT_EQ(12u, sizeof(TSLVHeaderDataTag));
  const Field fields[] = {
      {L"recordType", offsetof(TSLVHeaderDataTag, recordType)},
      {L"schema", offsetof(TSLVHeaderDataTag, schema)},
      {L"byteValueLength", offsetof(TSLVHeaderDataTag, byteValueLength)},
      {L"headerLength", offsetof(TSLVHeaderDataTag, headerLength)},
  };
  EXPECT_EQ(0u, fields[0].offset);
  EXPECT_EQ(2u, fields[1].offset);
  EXPECT_EQ(4u, fields[2].offset);
  EXPECT_EQ(8u, fields[3].offset);

  ITypeInfo* record = Record(L"TSLVHeaderDataTag");
  ASSERT_NE(nullptr, record);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, record->GetTypeAttr(&attributes));
  EXPECT_EQ(sizeof(TSLVHeaderDataTag), attributes->cbSizeInstance);
  EXPECT_EQ(alignof(TSLVHeaderDataTag), attributes->cbAlignment);
  ASSERT_EQ(std::size(fields), attributes->cVars);
  for (WORD i = 0; i < attributes->cVars; ++i) {
    VARDESC* variable = nullptr;
    ASSERT_EQ(S_OK, record->GetVarDesc(i, &variable));
    BSTR name = nullptr;
    record->GetDocumentation(variable->memid, &name, nullptr, nullptr, nullptr);
    const Field* field = Find(fields, name);
    ASSERT_NE(nullptr, field) << "field " << i << " has no declaration";
    EXPECT_EQ(VAR_PERINSTANCE, variable->varkind) << Narrow(name);
    EXPECT_EQ(field->offset, static_cast<std::size_t>(variable->oInst)) << Narrow(name);
    SysFreeString(name);
    record->ReleaseVarDesc(variable);
  }
  record->ReleaseTypeAttr(attributes);
  record->Release();
}

// The byte offset of a method's slot in its interface's table, from the
// member pointer GCC's C++ ABI makes for a virtual function: one more than
// the offset, and no adjustment for a single base.
template <class Method>
std::size_t SlotOf(Method method) {
  struct {
    std::uintptr_t function;
    std::ptrdiff_t adjustment;
  } pointer;
  static_assert(sizeof(Method) == sizeof(pointer));
  std::memcpy(&pointer, &method, sizeof pointer);
  EXPECT_EQ(1u, pointer.function % 2) << "not a virtual function";
  EXPECT_EQ(0, pointer.adjustment);
  return pointer.function - 1;
}

// Every method of the three interfaces, at the slot the type library gives
// it, called the system's way. A host that calls through the type library
// (a script, an automation controller) reaches the method the header names.
TEST_F(TypeLibraryTest, MethodsSitInTheHeadersSlots) {
  const Field methods[] = {
      {L"UnreadBytesForCurRec", SlotOf(&ISTSLV::UnreadBytesForCurRec)},
      {L"loadHeader", SlotOf(&ISTSLV::loadHeader)},
      {L"startRecord", SlotOf(&ISTSLV::startRecord)},
      {L"endRecord", SlotOf(&ISTSLV::endRecord)},
      {L"Size", SlotOf(&ISTSLV::Size)},
      {L"initRead", SlotOf(&ISTSLV::initRead)},
      {L"close", SlotOf(&ISTSLV::close)},
      {L"reset", SlotOf(&ISTSLV::reset)},
      {L"seek", SlotOf(&ISTSLV::seek)},
      {L"loadBlock", SlotOf(&ISTSLV::loadBlock)},
      {L"load", SlotOf(&ISTSLV::load)},
      {L"loadDateTime", SlotOf(&ISTSLV::loadDateTime)},
      {L"loadTime", SlotOf(&ISTSLV::loadTime)},
      {L"loadTwip", SlotOf(&ISTSLV::loadTwip)},
      {L"loadTwipPoint", SlotOf(&ISTSLV::loadTwipPoint)},
      {L"loadTwipRect", SlotOf(&ISTSLV::loadTwipRect)},
      {L"loadTwipSize", SlotOf(&ISTSLV::loadTwipSize)},
      {L"loadEnum", SlotOf(&ISTSLV::loadEnum)},
      {L"loadDouble", SlotOf(&ISTSLV::loadDouble)},
      {L"loadFloat", SlotOf(&ISTSLV::loadFloat)},
      {L"loadBSTR", SlotOf(&ISTSLV::loadBSTR)},
      {L"loadByte", SlotOf(&ISTSLV::loadByte)},
      {L"loadLong", SlotOf(&ISTSLV::loadLong)},
      {L"loadULong", SlotOf(&ISTSLV::loadULong)},
      {L"loadShort", SlotOf(&ISTSLV::loadShort)},
      {L"loadUShort", SlotOf(&ISTSLV::loadUShort)},
      {L"loadDate", SlotOf(&ISTSLV::loadDate)},
      {L"loadChar", SlotOf(&ISTSLV::loadChar)},
      {L"loadSChar", SlotOf(&ISTSLV::loadSChar)},
      {L"load8_16", SlotOf(&ISTSLV::load8_16)},
      {L"load16_32", SlotOf(&ISTSLV::load16_32)},
      {L"save16_8", SlotOf(&ISTSLV::save16_8)},
      {L"save32_16", SlotOf(&ISTSLV::save32_16)},
      {L"initWrite", SlotOf(&ISTSLV::initWrite)},
      {L"saveByte", SlotOf(&ISTSLV::saveByte)},
      {L"saveBlock", SlotOf(&ISTSLV::saveBlock)},
      {L"saveChar", SlotOf(&ISTSLV::saveChar)},
      {L"saveSChar", SlotOf(&ISTSLV::saveSChar)},
      {L"saveDouble", SlotOf(&ISTSLV::saveDouble)},
      {L"saveShort", SlotOf(&ISTSLV::saveShort)},
      {L"saveUShort", SlotOf(&ISTSLV::saveUShort)},
      {L"saveLong", SlotOf(&ISTSLV::saveLong)},
      {L"saveULong", SlotOf(&ISTSLV::saveULong)},
      {L"saveEnum", SlotOf(&ISTSLV::saveEnum)},
      {L"saveBSTR", SlotOf(&ISTSLV::saveBSTR)},
      {L"saveDate", SlotOf(&ISTSLV::saveDate)},
      {L"saveTime", SlotOf(&ISTSLV::saveTime)},
      {L"saveDateTime", SlotOf(&ISTSLV::saveDateTime)},
      {L"saveTwip", SlotOf(&ISTSLV::saveTwip)},
      {L"saveTwipSize", SlotOf(&ISTSLV::saveTwipSize)},
      {L"saveTwipPoint", SlotOf(&ISTSLV::saveTwipPoint)},
      {L"saveTwipRect", SlotOf(&ISTSLV::saveTwipRect)},
      {L"init", SlotOf(&ISTSLV::init)},
      {L"getWriteBuf", SlotOf(&ISTSLV::getWriteBuf)},
      {L"initRead2", SlotOf(&ISTSLV2::initRead2)},
      {L"readHeader", SlotOf(&ISTSLV2::readHeader)},
      {L"loadString", SlotOf(&ISTSLV3::loadString)},
  };
  std::size_t seen = 0;
  std::size_t own_slots = 3;  // IUnknown's
  for (const IID* iid : {&IID_ISTSLV, &IID_ISTSLV2, &IID_ISTSLV3}) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, library_->GetTypeInfoOfGuid(*iid, &info));
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
    own_slots += attributes->cFuncs;
    EXPECT_EQ(own_slots * kPointer, attributes->cbSizeVft);
    for (WORD i = 0; i < attributes->cFuncs; ++i) {
      FUNCDESC* function = nullptr;
      ASSERT_EQ(S_OK, info->GetFuncDesc(i, &function));
      BSTR name = nullptr;
      info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
      const Field* method = Find(methods, name);
      ASSERT_NE(nullptr, method) << Narrow(name) << " is not declared";
      EXPECT_EQ(method->offset, static_cast<std::size_t>(function->oVft)) << Narrow(name);
      EXPECT_EQ(CC_STDCALL, function->callconv) << Narrow(name);
      EXPECT_EQ(FUNC_PUREVIRTUAL, function->funckind) << Narrow(name);
      ++seen;
      SysFreeString(name);
      info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(attributes);
    info->Release();
  }
  EXPECT_EQ(std::size(methods), seen);
}

}  // namespace
