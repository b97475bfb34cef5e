// A function compiled as C++11 from the header alone, so that the test
// shows the header serves hosts of that language version and needs none of
// the platform's headers.
#ifndef TSLV_TESTS_HRESULT_TEXT_CXX11_H_
#define TSLV_TESTS_HRESULT_TEXT_CXX11_H_

#include <cstdint>
#include <string>

std::string DescribeHresultInCxx11(std::int32_t hr);

#endif  // TSLV_TESTS_HRESULT_TEXT_CXX11_H_
