// Names and meanings of result codes, as messages show them.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include <tslv/hresult_text.h>
#include <tslv/tslv.h>

#include "hresult_text_cxx11.h"

namespace {

// The system's own constants, so that a wrong value in the table or in a
// platform header shows.
TEST(HresultTextTest, NamesTheSystemsCodes) {
  struct Case {
    HRESULT code;
    const char* name;
  };
  // Each name is the exact spelling the table must hold. Errors of Win32 stand under the whole
  // HRESULT_FROM_WIN32(...) expression, so both halves of such a row use the same words, once as
  // code and once as text. A row added here needs its entry in the table.
  const Case cases[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_POINTER, "E_POINTER"},
      {E_FAIL, "E_FAIL"},
      {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_ACCESSDENIED, "E_ACCESSDENIED"},
      {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
      {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
      {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
      {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
      {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
      {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
      {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
      {TYPE_E_REGISTRYACCESS, "TYPE_E_REGISTRYACCESS"},
      {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED"},
      {STG_E_INVALIDFUNCTION, "STG_E_INVALIDFUNCTION"},
      {STG_E_ACCESSDENIED, "STG_E_ACCESSDENIED"},
      {STG_E_INSUFFICIENTMEMORY, "STG_E_INSUFFICIENTMEMORY"},
      {STG_E_INVALIDPOINTER, "STG_E_INVALIDPOINTER"},
      {STG_E_SEEKERROR, "STG_E_SEEKERROR"},
      {STG_E_READFAULT, "STG_E_READFAULT"},
      {STG_E_WRITEFAULT, "STG_E_WRITEFAULT"},
      {STG_E_MEDIUMFULL, "STG_E_MEDIUMFULL"},
      {STG_E_INVALIDFLAG, "STG_E_INVALIDFLAG"},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
      {HRESULT_FROM_WIN32(ERROR_KEY_DELETED), "HRESULT_FROM_WIN32(ERROR_KEY_DELETED)"},
      {HRESULT_FROM_WIN32(ERROR_BADDB), "HRESULT_FROM_WIN32(ERROR_BADDB)"},
      {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), "HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tslv::HresultText* text = tslv::FindHresultText(c.code);
    // This has to be ASSERT, since the lines below read through the pointer. It also leaves the
    // test at the first missing entry, so later rows are not tried in that run.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->code, c.code);
    EXPECT_STREQ(text->name, c.name);
    EXPECT_NE(std::string(text->meaning), "");
  }
}

TEST(HresultTextTest, DescribesKnownCodesByNameAndOthersByNumber) {
  // A known code reads as name, number in parentheses, colon and meaning. The number has eight
  // upper-case hex digits.
  EXPECT_EQ(tslv::DescribeHresult(E_OUTOFMEMORY), "E_OUTOFMEMORY (0x8007000E): not enough memory");
  // The cast is needed because 0x8002801D lies above the largest positive value of a signed 32-bit
  // HRESULT.
  EXPECT_EQ(tslv::DescribeHresult(static_cast<HRESULT>(0x8002801Du)),
            "TYPE_E_LIBNOTREGISTERED (0x8002801D): the type library is not registered");
  EXPECT_EQ(tslv::DescribeHresult(S_OK), "S_OK (0x00000000): success");
  EXPECT_EQ(tslv::FindHresultText(static_cast<HRESULT>(0x80001234u)), nullptr);
  EXPECT_EQ(tslv::DescribeHresult(static_cast<HRESULT>(0x80001234u)), "0x80001234");
  // A success code outside the table is treated like an unknown failure: number only, padded with
  // zeros to eight digits.
  EXPECT_EQ(tslv::DescribeHresult(2), "0x00000002");
  EXPECT_EQ(DescribeHresultInCxx11(E_OUTOFMEMORY), tslv::DescribeHresult(E_OUTOFMEMORY));
}

TEST(HresultTextTest, FindsCodesByTheirNames) {
  // The search ignores case, as e_outofmemory shows, and a bare ERROR_ name finds the entry
  // written with HRESULT_FROM_WIN32 around it.
  const struct {
    const char* name;
    std::uint32_t code;
  } cases[] = {
      {"E_FAIL", 0x80004005u},
      {"e_outofmemory", 0x8007000Eu},
      {"CLASS_E_NOAGGREGATION", 0x80040110u},
      {"HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", 0x80070002u},
      {"ERROR_FILE_NOT_FOUND", 0x80070002u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tslv::HresultText* text = tslv::FindHresultTextByName(c.name);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(text->code), c.code);
  }
  EXPECT_EQ(tslv::FindHresultTextByName("E_NOSUCHTHING"), nullptr);
  EXPECT_EQ(tslv::FindHresultTextByName(""), nullptr);
  // The bare prefix must not pass for a match with the entries that begin with it.
  EXPECT_EQ(tslv::FindHresultTextByName("HRESULT_FROM_WIN32("), nullptr);
}

// A second entry for a code would never be found; a second use of a name
// would give two codes one name.
TEST(HresultTextTest, EveryCodeAndNameHasOneEntry) {
  std::size_t count = 0;
  // Table returns the first entry and writes the number of entries to count, which bounds the
  // loop.
  const tslv::HresultText* table = tslv::hresult_text_detail::Table(&count);
  std::set<std::uint32_t> codes;
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].name);
    // The second member of what insert returns is false when the value was already in the set.
    EXPECT_TRUE(codes.insert(static_cast<std::uint32_t>(table[i].code)).second);
    EXPECT_TRUE(names.insert(table[i].name).second);
    // Comparing addresses shows that the search ends at this very row, not at an equal one before
    // it.
    EXPECT_EQ(tslv::FindHresultText(table[i].code), &table[i]);
  }
}

}  // namespace
