#include "modtool/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modtool/errors.h"

namespace kestrel::modtool {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const fs::path& target, const std::string& what, int error) {
  throw EToolFailure("cannot write " + target.string() + ": " + what + ": " + std::strerror(error));
}

// Owns the temporary file until it has been moved into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) Fail(target, "cannot create a file beside it", errno);
    path_ = pattern;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Closes the file; it is still removed unless Release follows.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  void Release() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

// mkstemp creates owner-only files; a created file should get the usual
// permissions instead.
mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void WriteNewFile(const fs::path& target, std::span<const uint8_t> bytes, bool overwrite) {
  CheckNewFileTarget(target, overwrite);
  TemporaryFile temporary(target);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(temporary.Fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(target, "write failed", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(temporary.Fd(), CreationMode()) != 0) Fail(target, "cannot set permissions", errno);
  if (::fsync(temporary.Fd()) != 0) Fail(target, "cannot flush", errno);
  if (temporary.Close() != 0) Fail(target, "cannot close", errno);

  if (overwrite) {
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0) Fail(target, "cannot rename", errno);
  } else if (::renameat2(AT_FDCWD, temporary.Path().c_str(), AT_FDCWD, target.c_str(),
                         RENAME_NOREPLACE) != 0) {
    const int error = errno;
    // Something appeared there since the check above; it is not replaced.
    if (error == EEXIST) {
      FailTargetExists(target);
    }
    // File systems without an atomic no-replace rename keep the check above.
    const bool unsupported = error == EINVAL || error == ENOSYS || error == ENOTSUP;
    if (!unsupported || ::rename(temporary.Path().c_str(), target.c_str()) != 0) {
      Fail(target, "cannot rename", unsupported ? errno : error);
    }
  }
  temporary.Release();
}

}  // namespace kestrel::modtool
