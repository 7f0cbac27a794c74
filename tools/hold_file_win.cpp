// kestrel-holdfile: holds a file open the way another Windows program
// would, so that tests can show what the patcher does with files in use.
//
//   kestrel-holdfile PATH shared|alone READY_FILE RELEASE_FILE
//
// Opens PATH for reading, sharing it with readers ("shared") or with nobody
// ("alone"), creates READY_FILE, and waits until RELEASE_FILE exists.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const DWORD share = std::strcmp(argv[2], "shared") == 0 ? FILE_SHARE_READ : 0;
  HANDLE held = ::CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = ::CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  ::CloseHandle(ready);
  // Bounded: a test that forgets to release us must not hang the suite.
  for (int i = 0; i < 1200; ++i) {
    if (::GetFileAttributesA(argv[4]) != INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(50);
  }
  ::CloseHandle(held);
  return 0;
}
