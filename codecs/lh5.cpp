#include "codecs/lh5.h"

#include "modarchive/codec_io.h"

namespace kestrel {

void Lh5Expand(TCompThreadSafety&, int32_t) {}

std::vector<uint8_t> Lh5Encode(std::span<const uint8_t>) { return {}; }

}  // namespace kestrel
