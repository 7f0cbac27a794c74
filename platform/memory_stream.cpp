/*
 * A Stream over a byte vector. Reads copy from position_ up to the end, and writes overwrite bytes
 * and grow the vector as needed. The position may lie past the end.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace kestrel {

void MemoryStream::Seek(int64_t position) {
  if (position < 0) throw EStreamReadError("Stream seek error");
  position_ = position;
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  // Reading at or past the end returns 0 and leaves position_ where it is.
  if (position_ >= Size()) return 0;
  const std::size_t available = bytes_.size() - static_cast<std::size_t>(position_);
  const std::size_t n = std::min(count, available);
  if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

void MemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  const auto start = static_cast<std::size_t>(position_);
  // Writing past the end grows the vector, and the gap is zero-filled; for example, size 4,
  // position 10 and 2 bytes written give size 12, with bytes 4 to 9 set to zero.
  if (start + count > bytes_.size()) bytes_.resize(start + count);
  std::memcpy(bytes_.data() + start, buffer, count);
  position_ += static_cast<int64_t>(count);
}

// Ignores position_ and leaves it unchanged.
void MemoryStream::CopyTo(Stream& target) const {
  if (!bytes_.empty()) target.Write(bytes_.data(), bytes_.size());
}

}  // namespace kestrel
