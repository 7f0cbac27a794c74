/*
 * Orders texts ignoring case. On Windows the user locale decides through CompareStringA;
 * otherwise, or if that call fails, bytes are compared after ASCII lowering.
 */
#include "platform/text.h"

#include <algorithm>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace kestrel {

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
#ifdef _WIN32
  // The user's locale decides the order, as everywhere else on Windows.
  const int result = ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                                      static_cast<int>(a.size()), b.data(),
                                      static_cast<int>(b.size()));
  // CompareStringA returns 1, 2 or 3 for less, equal and greater, and 0 on failure; subtracting
  // CSTR_EQUAL maps these to -1, 0 and 1.
  if (result != 0) return result - CSTR_EQUAL;
#endif
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiLowerChar(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLowerChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // On a common prefix the shorter text sorts first, so "abc" versus "ABCD" gives -1.
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace kestrel
