#pragma once
// A stream that keeps nothing and only counts what is written to it: for
// measuring an expansion without holding its output.

#include "platform/stream.h"

namespace kestrel {

class CountingStream final : public Stream {
 public:
  int64_t Size() const override { return count_; }
  int64_t Position() const override { return count_; }
  void Seek(int64_t) override {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void*, std::size_t count) override { count_ += static_cast<int64_t>(count); }

 private:
  int64_t count_ = 0;
};

}  // namespace kestrel
