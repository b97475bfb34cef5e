// The layer is C++20. Each of its headers includes this one first and
// leaves out its contents under an older language version, so that a
// program built as C++17 gets the one line below instead of pages of
// errors from inside the layer. tslv.h and the other C-style headers stay
// C++11.
#ifndef TSLV_CPP_LANGUAGE_HPP_
#define TSLV_CPP_LANGUAGE_HPP_

// MSVC keeps __cplusplus at 199711L unless told otherwise; _MSVC_LANG
// holds the version it compiles.
#if defined(_MSVC_LANG) && _MSVC_LANG > __cplusplus
#define TSLV_CPP_LANGUAGE _MSVC_LANG
#else
#define TSLV_CPP_LANGUAGE __cplusplus
#endif

#if TSLV_CPP_LANGUAGE > 201703L
#define TSLV_CPP20 1
#else
#define TSLV_CPP20 0
#error "<tslv/tslv.hpp>, the TSLV C++ layer, needs C++20: -std=c++20, or tslv::cpp in CMake"
#endif

// A fast path that must not stay a call in the caller's loop, where the
// compiler would weigh its fallbacks into the decision.
#if defined(__GNUC__) || defined(__clang__)
#define TSLV_CPP_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define TSLV_CPP_INLINE __forceinline
#else
#define TSLV_CPP_INLINE inline
#endif

#endif  // TSLV_CPP_LANGUAGE_HPP_
