#pragma once
// What the program needs to know about itself and how it reports a failure
// that no step caught.

#include <exception>
#include <string>

#include "platform/console.h"

namespace kestrel {

// The file name of the running executable, without its directory.
// argv0 is the fallback where the system cannot tell.
std::string ProgramFileName(const char* argv0);

// One line naming the failure's class and carrying its message.
std::string DescribeFailure(const std::exception& failure);

// Prepares standard output for byte-exact lines (binary mode where the
// platform distinguishes text mode).
void PrepareStandardOutput();

}  // namespace kestrel
