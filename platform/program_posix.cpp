/*
 * Takes the executable's path from the /proc/self/exe link, falling back to argv0, or to "kestrel"
 * when argv0 is null, and keeps only the part after the last slash; standard output needs no
 * preparation here.
 */
#include <unistd.h>

#include <array>

#include "platform/program.h"

namespace kestrel {

std::string ProgramFileName(const char* argv0) {
  std::array<char, 4096> buffer{};
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  std::string path = n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n))
                           : std::string(argv0 != nullptr ? argv0 : "kestrel");
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrepareStandardOutput() {}

}  // namespace kestrel
