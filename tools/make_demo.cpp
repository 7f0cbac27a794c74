// kestrel-demo: writes a small demo game folder and a demo mod for it, so
// the patcher can be tried without the real game.
//
//   kestrel-demo FOLDER [non|rle|lzh|lh5]

#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/demo_game.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kestrel-demo FOLDER [non|rle|lzh|lh5]\n";
    return 2;
  }
  uint8_t method = kestrel::kMethodRle;
  if (argc > 2) {
    const char* names[] = {"non", "rle", "lzh", "cus", "lh5"};
    bool known = false;
    for (uint8_t i = 0; i < 5; ++i) {
      if (i != kestrel::kMethodCustom && std::strcmp(argv[2], names[i]) == 0) {
        method = i;
        known = true;
      }
    }
    if (!known) {
      std::cerr << "kestrel-demo: unknown method " << argv[2] << "\n";
      return 2;
    }
  }
  try {
    const std::filesystem::path folder = argv[1];
    const auto game = kestrel::tools::BuildDemoGame();
    game.WriteTo(folder);
    const auto mod = kestrel::tools::WriteModArchive(kestrel::tools::BuildDemoMod(game, method));
    std::ofstream out(folder / "Demo.GTA3_Mod", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mod.data()), static_cast<std::streamsize>(mod.size()));
    if (!out) throw std::runtime_error("cannot write the demo mod");
  } catch (const std::exception& e) {
    std::cerr << "kestrel-demo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
