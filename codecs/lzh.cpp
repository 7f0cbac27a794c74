#include "codecs/lzh.h"

#include "modarchive/codec_io.h"

namespace kestrel {

void LzhExpand(TCompThreadSafety&, int32_t) {}

std::vector<uint8_t> LzhEncode(std::span<const uint8_t>) { return {}; }

}  // namespace kestrel
