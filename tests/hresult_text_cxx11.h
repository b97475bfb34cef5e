// A function compiled as C++11, so that the test shows the header serves
// hosts of that language version.
#ifndef TSLV_TESTS_HRESULT_TEXT_CXX11_H_
#define TSLV_TESTS_HRESULT_TEXT_CXX11_H_

#include <string>

#include <tslv/hresult_text.h>

std::string DescribeHresultInCxx11(HRESULT hr);

#endif  // TSLV_TESTS_HRESULT_TEXT_CXX11_H_
