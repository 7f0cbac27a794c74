#include "tests/support/outcome_dictionary.h"

#include "platform/bytes.h"

namespace kestrel::testing {

tools::Dictionary OutcomeDictionary() {
  tools::Texture longName;
  longName.rasterCode = tools::kRaster32Bit;
  longName.name = "loading_screen_background";  // 25 characters
  longName.width = longName.height = 4;
  longName.image.assign(64, 0x11);
  tools::Texture big;
  big.rasterCode = tools::kRaster16Bit;
  big.name = "big";
  big.width = big.height = 32;
  big.image.assign(2048, 0x22);
  // Bytes 1136..1139 of the texture: ExpectedSize 2000 + 1140 when taken
  // for a paletted one, past the end of the file.
  WriteInt32LE(big.image.data() + 1020, 2000);
  tools::Texture tiny;
  tiny.rasterCode = tools::kRaster16Bit;
  tiny.name = "tiny";
  tiny.width = tiny.height = 2;
  tiny.image.assign(8, 0x33);
  tools::Dictionary dictionary;
  dictionary.textures = {longName, big, tiny};
  return dictionary;
}

}  // namespace kestrel::testing
