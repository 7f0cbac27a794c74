#pragma once
// Texts are byte strings in the system's single-byte code page. Lowering
// touches only the ASCII letters A to Z; every other byte stays.

#include <string>
#include <string_view>

namespace kestrel {

constexpr char AsciiLowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

// Names of different length never match.
constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  }
  return true;
}

// The platform's case-insensitive order for the work tables: a consistent
// total order in which texts that differ only in letter case compare equal.
// Returns <0, 0 or >0.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

}  // namespace kestrel
