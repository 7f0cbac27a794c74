#pragma once
// Files are only ever opened, never created or truncated. Two modes exist:
// reading while others may read too, and reading-and-writing with no
// sharing. A file another process holds counts as one that cannot be opened.

#include <cstdint>
#include <string>

#include "platform/stream.h"

namespace kestrel {

enum class FileMode {
  ReadShared,      // read; others may read, nobody may write
  ReadAlone,       // read; nobody else may open it
  ReadWriteAlone,  // read and write; nobody else may open it
};

class FileStream final : public Stream {
 public:
  // name is used as a mod list gives it (see ResolveGamePath). Raises
  // EFileOpenError naming the file as given and the reason.
  FileStream(const std::string& name, FileMode mode);
  ~FileStream() override;
  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int64_t Size() const override;
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;

  const std::string& Path() const { return path_; }
  void Close() noexcept;

 private:
  std::string path_;
  std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
  int64_t position_ = 0;
};

}  // namespace kestrel
