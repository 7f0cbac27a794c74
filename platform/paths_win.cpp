#include "platform/paths.h"

namespace kestrel {

// Windows finds names in any letter case and with backslashes by itself.
std::string ResolveGamePath(const std::string& name) { return name; }

}  // namespace kestrel
