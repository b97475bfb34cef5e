// The C++ layer over the component's interfaces: owning pointers to
// instances, a reader and a writer in standard types, and tslv::Error for
// every fault, with where it lies. Header-only; it uses the public
// interfaces alone, so it works the same over the system's COM.
#ifndef TSLV_TSLV_HPP_
#define TSLV_TSLV_HPP_

#include <tslv/cpp/error.hpp>
#include <tslv/cpp/instance.hpp>
#include <tslv/cpp/reader.hpp>
#include <tslv/cpp/values.hpp>
#include <tslv/cpp/writer.hpp>

#endif  // TSLV_TSLV_HPP_
