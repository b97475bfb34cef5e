// A public header that leaks a macro without the prefix, beside one with it
// and the standard library's own, for the macro check to find.
#ifndef TSLV_LEAKY_HPP_
#define TSLV_LEAKY_HPP_

#include <vector>

#define TSLV_LEAKY_FINE 1
#define LEAKED 1

#endif  // TSLV_LEAKY_HPP_
