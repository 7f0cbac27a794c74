#include "platform/program.h"

#include <unistd.h>

#include <array>
#include <typeinfo>

#include "platform/errors.h"

namespace kestrel {
namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ProgramFileName(const char* argv0) {
  std::array<char, 4096> buffer{};
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n > 0) return BaseName(std::string(buffer.data(), static_cast<std::size_t>(n)));
  return BaseName(argv0 != nullptr ? argv0 : "kestrel");
}

std::string DescribeFailure(const std::exception& failure) {
  std::string name = "std::exception";
  if (const auto* own = dynamic_cast<const KestrelError*>(&failure)) {
    name = std::string(own->ClassName());
  } else if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    name = "std::bad_alloc";
  }
  return "Exception " + name + ": " + failure.what();
}

void PrepareStandardOutput() {}

}  // namespace kestrel
