/*
 * Opens files with CreateFileA, using the share mode to carry the sharing rules: ReadShared lets
 * others read, while the alone modes share nothing. Writable opens are refused up front when the
 * read-only attribute is set. Read and Write pass position_ in an OVERLAPPED structure, so each
 * call goes to that offset whatever the handle's own pointer is. Transfers go in pieces of at most
 * 1 GiB, because the calls take DWORD counts.
 */
#include "platform/file_stream.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "platform/errors.h"

namespace kestrel {
namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Returns the system's message for an error code, with trailing CR, LF and blanks stripped, or
// "Error N" when no message is found; the buffer FormatMessageA allocates is released with
// LocalFree.
std::string LastErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n != 0 && text != nullptr ? std::string(text, n) : "Error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}

// Splits the 64-bit position into the two 32-bit halves; for example, position 0x100000010 gives
// Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return at;
}

}  // namespace

FileStream::FileStream(const std::string& name, FileMode mode) : path_(name) {
  const bool writable = mode == FileMode::ReadWriteAlone;
  const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
  // A share mode of 0 fails the open if any other handle is already open on the file;
  // FILE_SHARE_READ fails it when an existing handle has write access.
  const DWORD share = mode == FileMode::ReadShared ? FILE_SHARE_READ : 0;
  // Windows refuses to open a read-only file for writing; say so before
  // asking, so that the rule holds for every account alike.
  if (writable) {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    // When the attributes cannot be read, for example for a missing file, the check is skipped so
    // that CreateFileA reports the real reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      throw EFileOpenError("Cannot open file \"" + name + "\". " +
                           LastErrorText(ERROR_ACCESS_DENIED));
    }
  }
  // OPEN_EXISTING: a missing file stays missing. A folder cannot be opened
  // this way.
  HANDLE h = ::CreateFileA(name.c_str(), access, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    throw EFileOpenError("Cannot open file \"" + name + "\". " + LastErrorText(::GetLastError()));
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

void FileStream::Close() noexcept {
  // -1 marks a closed stream; INVALID_HANDLE_VALUE is never stored, because the constructor throws
  // on it first.
  if (handle_ != -1) {
    ::CloseHandle(Handle(handle_));
    handle_ = -1;
  }
}

int64_t FileStream::Size() const {
  LARGE_INTEGER size{};
  if (handle_ == -1 || !::GetFileSizeEx(Handle(handle_), &size)) {
    throw EStreamReadError("Stream read error");
  }
  return size.QuadPart;
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // Each call asks for at most 1 GiB, so a 3 GiB request takes three calls; done and position_
    // advance by what each call returns.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    OVERLAPPED at = At(position_);
    DWORD got = 0;
    if (!::ReadFile(Handle(handle_), out + done, want, &got, &at)) {
      // A read starting at or past the end reports ERROR_HANDLE_EOF, which is treated as end of
      // data, not as a failure.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      throw EStreamReadError("Stream read error");
    }
    if (got == 0) break;
    done += got;
    position_ += got;
  }
  return done;
}

void FileStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    OVERLAPPED at = At(position_);
    DWORD put = 0;
    // A call that succeeds but writes nothing counts as a failure, so the loop cannot spin
    // forever.
    if (!::WriteFile(Handle(handle_), in + done, want, &put, &at) || put == 0) {
      throw EStreamWriteError(kStreamWriteErrorMessage);
    }
    done += put;
    position_ += put;
  }
}

}  // namespace kestrel
