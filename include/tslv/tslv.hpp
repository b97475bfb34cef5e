// The C++ layer over the component's interfaces: owning pointers to
// instances, a reader and a writer in standard types, and tslv::Error for
// every fault, with where it lies. Header-only; it uses the public
// interfaces alone, so it works the same over the system's COM.
#ifndef TSLV_TSLV_HPP_
#define TSLV_TSLV_HPP_

// First the language version: before C++20 the one error, and nothing else.
#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <tslv/cpp/error.hpp>
#include <tslv/cpp/instance.hpp>
#include <tslv/cpp/reader.hpp>
#include <tslv/cpp/values.hpp>
#include <tslv/cpp/writer.hpp>

#endif  // TSLV_CPP20
#endif  // TSLV_TSLV_HPP_
