/*
 * Opens files through ResolveGamePath and accepts only regular files. Writable mode also needs
 * some write permission bit set. A non-blocking flock then keeps other flock users out: a shared
 * lock for ReadShared, an exclusive one for both alone modes. Read and Write go through pread and
 * pwrite at position_, so the descriptor's own offset never matters. Both loop over partial
 * transfers and retry on EINTR.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/paths.h"

namespace kestrel {
namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

[[noreturn]] void FailOpen(const std::string& path, const std::string& reason) {
  throw EFileOpenError("Cannot open file \"" + path + "\". " + reason);
}

}  // namespace

FileStream::FileStream(const std::string& name, FileMode mode) : path_(name) {
  const bool writable = mode == FileMode::ReadWriteAlone;
  // O_CREAT is never passed: a missing file stays missing.
  int fd = ::open(ResolveGamePath(name).c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) FailOpen(name, std::strerror(errno));
  struct stat info {};
  // errno is saved before close, because close may overwrite it and the message must name the
  // fstat failure.
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    FailOpen(name, std::strerror(error));
  }
  // A directory is reported with the EISDIR text; devices, pipes and other non-regular files get a
  // plain refusal.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    FailOpen(name, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
  }
  // Root may write to anything; a file nobody may write to is still treated
  // as read-only, as the read-only attribute is on Windows.
  if (writable && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    ::close(fd);
    FailOpen(name, std::strerror(EACCES));
  }
  const bool alone = mode != FileMode::ReadShared;
  // With LOCK_NB, flock fails at once rather than waiting; EWOULDBLOCK means another holder's lock
  // conflicts, for example an exclusive request while someone holds a shared lock.
  if (::flock(fd, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    FailOpen(name, error == EWOULDBLOCK ? "The file is in use by another process."
                                        : std::strerror(error));
  }
  // The handle is stored only after every check has passed; each failure path above closes the
  // descriptor itself, since no destructor runs for a constructor that throws.
  handle_ = fd;
}

void FileStream::Close() noexcept {
  if (handle_ >= 0) {
    ::close(Fd(handle_));  // closing also drops the lock
    handle_ = -1;
  }
}

int64_t FileStream::Size() const {
  struct stat info {};
  if (handle_ < 0 || ::fstat(Fd(handle_), &info) != 0) throw EStreamReadError("Stream read error");
  return static_cast<int64_t>(info.st_size);
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(Fd(handle_), out + done, count - done, static_cast<off_t>(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EStreamReadError("Stream read error");
    }
    // pread returning 0 means end of file, so the count read so far is returned as a short read.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    position_ += n;
  }
  return done;
}

void FileStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(Fd(handle_), in + done, count - done, static_cast<off_t>(position_));
    if (n < 0 && errno == EINTR) continue;
    // A pwrite that writes nothing would otherwise loop forever, so it counts as a failure.
    if (n <= 0) throw EStreamWriteError(kStreamWriteErrorMessage);
    done += static_cast<std::size_t>(n);
    position_ += n;
  }
}

}  // namespace kestrel
