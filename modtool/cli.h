#pragma once
// The kestrel-mod command line: subcommands, help, exit codes.

#include <ostream>

namespace kestrel::modtool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The whole program. A command's own output goes to out, every message to
// err; returns the exit code.
int RunModTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kestrel::modtool
