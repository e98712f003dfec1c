// What the C++ library of Debian's Emscripten (3.1.6) lacks of C++20 and the
// program uses. Put in front of every source of the web build; a newer library
// that has these makes it empty.
#pragma once
#ifdef __cplusplus
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
// The compiler has the operation; only the library's name for it is missing.
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#endif
