#pragma once
// Mod lists are written on Windows: names use backslashes and any letter
// case. On a case-sensitive file system a name from a mod list is turned into
// a path that finds the file Windows would find.

#include <string>

namespace kestrel {

// Backslashes separate folders like slashes. A component that does not exist
// with its exact spelling resolves to the entry of its folder whose name
// equals it ignoring ASCII case (the first such entry in byte order). Parts
// that match nothing are kept as written, so opening the result fails with
// the usual reason.
std::string ResolveGamePath(const std::string& name);

}  // namespace kestrel
