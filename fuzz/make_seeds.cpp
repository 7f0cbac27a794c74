// Writes the seed corpus of every fuzz target into <folder>/<target>/.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/targets/fuzz_targets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    // Wrong usage exits with 2, apart from 1, which means a seed could not be written.
    return 2;
  }
  namespace fs = std::filesystem;
  for (const kestrel::fuzz::Target& target : kestrel::fuzz::Targets()) {
    const fs::path folder = fs::path(argv[1]) / std::string(target.name);
    fs::create_directories(folder);
    for (const kestrel::fuzz::Seed& seed : kestrel::fuzz::SeedsFor(target.name)) {
      // Each seed becomes a file named "seed_" plus its name, overwritten if it exists.
      std::ofstream out(folder / ("seed_" + seed.name), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                static_cast<std::streamsize>(seed.bytes.size()));
      // The stream state reports a failed open as well as a failed write, and the first such
      // failure stops the program with the seeds already written left in place.
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
