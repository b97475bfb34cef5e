// Checks that a call of the C++ layer fails with the tslv::Error expected.
#ifndef TSLV_TESTS_LAYER_ERROR_CHECK_H_
#define TSLV_TESTS_LAYER_ERROR_CHECK_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include <tslv/tslv.hpp>

namespace tslv {
inline void PrintTo(Fault fault, std::ostream* out) {
  static const char* const kNames[] = {"failure",
                                       "truncated_header",
                                       "truncated_value",
                                       "length_past_data",
                                       "length_past_record",
                                       "read_past_record",
                                       "ill_formed_string",
                                       "misuse",
                                       "invalid_value"};
  *out << kNames[static_cast<int>(fault)];
}
}  // namespace tslv

// Runs `call`, which must throw a tslv::Error of that fault, at that offset
// (Error::npos for none) and in that record path; its code must be the
// fault's own, with a name from the table.
template <typename Call>
void ExpectLayerError(Call&& call, tslv::Fault fault, std::uint64_t offset,
                      const std::string& path) {
  try {
    call();
    ADD_FAILURE() << "no tslv::Error";
  } catch (const tslv::Error& error) {
    EXPECT_EQ(fault, error.fault()) << error.what();
    EXPECT_EQ(offset, error.offset()) << error.what();
    EXPECT_EQ(path, error.path()) << error.what();
    if (fault != tslv::Fault::failure) {
      EXPECT_EQ(tslv::code_of(fault), error.code()) << error.what();
      EXPECT_STRNE("", error.name()) << error.what();
      EXPECT_STRNE("", error.meaning()) << error.what();
    }
  }
}

#endif  // TSLV_TESTS_LAYER_ERROR_CHECK_H_
