/*
 * Writes a new file on Windows so that it appears whole or not at all. WriteNewFile checks the
 * target, has TemporaryFile create an unused name beside it, writes the bytes in chunks, flushes
 * and closes the handle, and then moves the file onto the target. If any step throws,
 * TemporaryFile's destructor closes and deletes the temporary file.
 */
#include "modtool/new_file.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "modtool/errors.h"

namespace kestrel::modtool {
namespace {

namespace fs = std::filesystem;

// GetLastError is read while the message is built, so Fail must be called right after the failing
// call.
[[noreturn]] void Fail(const fs::path& target, const std::string& what) {
  throw EToolFailure("cannot write " + target.string() + ": " + what + " (error " +
                     std::to_string(::GetLastError()) + ")");
}

// Owns the temporary file until it has been moved into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // CREATE_NEW fails on a name that already exists, so each attempt tries ".name.<process
    // id>.<attempt>". After 100 failed attempts the constructor throws.
    for (unsigned attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
      path_ = (folder / ("." + target.filename().string() + "." +
                         std::to_string(::GetCurrentProcessId()) + "." + std::to_string(attempt)))
                  .string();
      handle_ = ::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle_ == INVALID_HANDLE_VALUE) {
      path_.clear();
      Fail(target, "cannot create a file beside it");
    }
  }
  ~TemporaryFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (!path_.empty()) ::DeleteFileA(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  HANDLE Handle() const { return handle_; }
  const std::string& Path() const { return path_; }
  bool Close() {
    const bool ok = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  void Release() { path_.clear(); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string path_;
};

}  // namespace

void WriteNewFile(const fs::path& target, std::span<const uint8_t> bytes, bool overwrite) {
  CheckNewFileTarget(target, overwrite);
  TemporaryFile temporary(target);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit count, so each call writes at most 1 GiB. A call that reports zero
    // bytes written is treated as a failure, so the loop cannot spin.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(temporary.Handle(), bytes.data() + done, want, &put, nullptr) || put == 0) {
      Fail(target, "write failed");
    }
    done += put;
  }
  // The bytes reach the disk before the move makes the file visible under the target's name.
  if (!::FlushFileBuffers(temporary.Handle())) Fail(target, "cannot flush");
  if (!temporary.Close()) Fail(target, "cannot close");
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a target that
  // appeared since the check above.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExA(temporary.Path().c_str(), target.string().c_str(), flags)) {
    // The target-exists codes give the same message as CheckNewFileTarget; any other failure
    // reports its code.
    if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) {
      FailTargetExists(target);
    }
    Fail(target, "cannot rename");
  }
  // Clearing the path stops the destructor from deleting anything once the move has succeeded.
  temporary.Release();
}

}  // namespace kestrel::modtool
