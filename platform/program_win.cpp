#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/program.h"

namespace kestrel {

std::string ProgramFileName(const char* argv0) {
  std::array<char, MAX_PATH * 4> buffer{};
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::string path = n > 0 && n < buffer.size() ? std::string(buffer.data(), n)
                                                 : std::string(argv0 != nullptr ? argv0 : "kestrel");
  const auto slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lines end in CR LF already; text mode would turn them into CR CR LF.
void PrepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace kestrel
