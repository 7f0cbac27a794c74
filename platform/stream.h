#pragma once
// The small stream interface shared by files and memory buffers. Only whole
// blocks go through it: the per-byte codec paths never call these virtuals.

#include <cstddef>
#include <cstdint>

namespace kestrel {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;
  // Moves to an absolute position; positions past the end are allowed and
  // make the next read return nothing.
  virtual void Seek(int64_t position) = 0;
  void SeekFromCurrent(int64_t delta) { Seek(Position() + delta); }
  // Reads up to count bytes; a short read (end of data) is no error.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all count bytes or raises EStreamWriteError.
  virtual void Write(const void* buffer, std::size_t count) = 0;
};

}  // namespace kestrel
