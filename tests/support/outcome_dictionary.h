#pragma once
// A standalone dictionary built for the rows kestrel skips or fails, shared
// by the end-to-end runs and kestrel-mod's checks against them.

#include "tools/game_writer.h"

namespace kestrel::testing {

// A texture whose name is longer than the 24 bytes the name check reads
// ("loading_screen_background"), a big 16-bit texture ("big") whose pixels
// read as a size field when taken for a paletted one, and a small one
// ("tiny") at the very end of the file.
tools::Dictionary OutcomeDictionary();

}  // namespace kestrel::testing
