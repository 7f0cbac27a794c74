#pragma once
// The two ways a kestrel-mod command ends early: the command line asked for
// something that cannot be done as written (exit code 2), or the files did
// not allow it (exit code 1). Each message names what is wrong and where.

#include "platform/errors.h"

namespace kestrel::modtool {

KESTREL_ERROR_CLASS(EUsageError);
KESTREL_ERROR_CLASS(EToolFailure);

}  // namespace kestrel::modtool
