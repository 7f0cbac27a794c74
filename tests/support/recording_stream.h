#pragma once
// A memory stream that records the size of every read and write call, to
// show how the codec buffers its input and output.

#include <vector>

#include "platform/memory_stream.h"

namespace kestrel::testing {

class RecordingStream final : public Stream {
 public:
  RecordingStream() = default;
  explicit RecordingStream(std::vector<uint8_t> bytes) : inner_(std::move(bytes)) {}

  int64_t Size() const override { return inner_.Size(); }
  int64_t Position() const override { return inner_.Position(); }
  void Seek(int64_t position) override { inner_.Seek(position); }
  std::size_t Read(void* buffer, std::size_t count) override {
    reads.push_back(count);
    return inner_.Read(buffer, count);
  }
  void Write(const void* buffer, std::size_t count) override {
    writes.push_back(count);
    inner_.Write(buffer, count);
  }
  const std::vector<uint8_t>& Bytes() const { return inner_.Bytes(); }

  std::vector<std::size_t> reads;
  std::vector<std::size_t> writes;

 private:
  MemoryStream inner_;
};

}  // namespace kestrel::testing
