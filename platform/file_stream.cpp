#include "platform/file_stream.h"

#include <utility>

#include "platform/errors.h"

// The parts of a file stream that do not depend on the system.

namespace kestrel {

FileStream::~FileStream() { Close(); }

FileStream::FileStream(FileStream&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      position_(other.position_) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    position_ = other.position_;
  }
  return *this;
}

void FileStream::Seek(int64_t position) {
  if (position < 0) throw EStreamReadError("Stream seek error");
  position_ = position;
}

}  // namespace kestrel
