// The header as a C++11 host compiles it.
#include <tslv/hresult_text.h>

#include "hresult_text_cxx11.h"

std::string DescribeHresultInCxx11(std::int32_t hr) { return tslv::DescribeHresult(hr); }
