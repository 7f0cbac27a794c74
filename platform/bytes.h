#pragma once
// Little-endian integers inside byte buffers. Every file format the program
// reads stores its integers this way; fields are decoded one by one, never by
// laying a struct over the bytes. Callers check that the bytes are there.

#include <cstdint>

namespace kestrel {

inline uint16_t ReadUInt16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t ReadInt16LE(const uint8_t* p) { return static_cast<int16_t>(ReadUInt16LE(p)); }
inline uint32_t ReadUInt32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t ReadInt32LE(const uint8_t* p) { return static_cast<int32_t>(ReadUInt32LE(p)); }

inline void WriteUInt16LE(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
inline void WriteInt16LE(uint8_t* p, int16_t value) {
  WriteUInt16LE(p, static_cast<uint16_t>(value));
}
inline void WriteUInt32LE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}
inline void WriteInt32LE(uint8_t* p, int32_t value) {
  WriteUInt32LE(p, static_cast<uint32_t>(value));
}

}  // namespace kestrel
