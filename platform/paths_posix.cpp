/*
 * Turns a Windows-style name into a path the POSIX file system can open. A name that exists as
 * written is used unchanged. Otherwise backslashes become slashes, and if that still finds
 * nothing, the path is rebuilt one component at a time. Each missing component is replaced by a
 * case-insensitive match found in its folder.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

#include "platform/text.h"

namespace kestrel {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat counts a symbolic link as existing even when its target is missing.
  return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name) {
  // An empty folder means a relative path's first component, which is looked up in the current
  // directory.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          &::closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!EqualsIgnoreAsciiCase(candidate, name)) continue;
    // Takes the smallest name in byte order, so the result does not depend on readdir's order;
    // "Data", "DATA" and "data" resolve to "DATA".
    if (!best || candidate < *best) best = candidate;
  }
  return best;
}

std::string Join(const std::string& folder, const std::string& part) {
  if (folder.empty()) return part;
  return folder.back() == '/' ? folder + part : folder + "/" + part;
}

}  // namespace

std::string ResolveGamePath(const std::string& name) {
  if (name.empty() || Exists(name)) return name;
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || Exists(path)) return path;

  // A leading slash is kept; empty components from doubled slashes are skipped, so "a//b" is
  // rebuilt as "a/b".
  std::string resolved = path[0] == '/' ? "/" : "";
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string candidate = Join(resolved, part);
    // "." and ".." pass through unchanged.
    if (part != "." && part != ".." && !Exists(candidate)) {
      if (auto match = FindIgnoringCase(resolved, part)) candidate = Join(resolved, *match);
    }
    resolved = std::move(candidate);
  }
  // A trailing slash in the name is restored after the rebuild.
  if (path.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

}  // namespace kestrel
