// The C++ layer: a reader and a writer of TSLV in standard types, and
// tslv::Error for every fault, with where it lies. Readers and writers of
// memory and files run on the wire core, with nothing of the platform;
// <tslv/com.hpp> adds those that go through the component.
#ifndef TSLV_TSLV_HPP_
#define TSLV_TSLV_HPP_

// First the language version: before C++20 the one error, and nothing else.
#include <tslv/cpp/language.hpp>
#if TSLV_CPP20

#include <tslv/cpp/error.hpp>
#include <tslv/cpp/mapping.hpp>
#include <tslv/cpp/reader.hpp>
#include <tslv/cpp/values.hpp>
#include <tslv/cpp/writer.hpp>

#endif  // TSLV_CPP20
#endif  // TSLV_TSLV_HPP_
