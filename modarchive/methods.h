#pragma once
// The stored and run-length methods.

#include <cstdint>
#include <span>
#include <vector>

namespace kestrel {

struct TCompThreadSafety;

inline constexpr uint8_t RleMarker = 148;

// Both run until the entry's stored bytes are used up.
void StoredExpand(TCompThreadSafety& state);
void RleExpand(TCompThreadSafety& state);

// Run-length codes data so that RleExpand gives it back.
std::vector<uint8_t> RleEncode(std::span<const uint8_t> data);

}  // namespace kestrel
