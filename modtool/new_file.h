#pragma once
// Files that kestrel-mod creates (mod files, extracted entries) appear whole
// or not at all: the bytes go to a temporary file beside the target, which
// is renamed over it only when complete.

#include <cstdint>
#include <filesystem>
#include <span>

namespace kestrel::modtool {

// Raises EToolFailure when the target exists and overwrite is off, or when
// writing fails; no temporary file is left behind either way.
void WriteNewFile(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                  bool overwrite);

// The refusals that come before any write, shared by every system's
// WriteNewFile: an existing target without overwrite, a folder.
void CheckNewFileTarget(const std::filesystem::path& target, bool overwrite);
[[noreturn]] void FailTargetExists(const std::filesystem::path& target);

}  // namespace kestrel::modtool
