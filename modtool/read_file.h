#pragma once
// Reading the files a user names: mod files, manifests, texture images.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::modtool {

// The whole file, opened as kestrel opens files it only reads. Raises
// EToolFailure with the reason, after "context: " when context is given.
std::vector<uint8_t> ReadWholeFile(const std::string& name, const std::string& context);

}  // namespace kestrel::modtool
