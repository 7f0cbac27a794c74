#pragma once
// Building mod files: replacements from a manifest or from an edited texture
// dictionary, each entry packed with the method that stores it smallest, the
// mod list first, and the result read back before anyone gets to use it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mod_writer.h"

namespace kestrel::modtool {

// One texture to replace, as it goes into the mod list, with its bytes.
struct Replacement {
  // arcName is the wished-for entry name; PackMod makes it unique.
  tools::ModListRow row;
  // The texture's byte image, from its header to the end of its image data.
  std::vector<uint8_t> image;
  // Where it came from, for messages: "list.tsv:3", "menu.txd: texture 2".
  std::string origin;
};

// A manifest has one replacement per line: IMGName, TXDname, ImageName, the
// path of the texture image (relative to the manifest's folder) and Bits,
// separated by tabs. Blank lines, lines starting with '#' and a heading line
// whose first column is "IMGName" are skipped. Raises EToolFailure naming
// the line.
std::vector<Replacement> ReadManifest(const std::filesystem::path& manifest);

// Every texture of a standalone dictionary, to go into dictionary
// `dictionary` of game archive `archive`.
std::vector<Replacement> ReadDictionary(const std::string& txdPath, const std::string& archive,
                                        const std::string& dictionary);

// Raises EToolFailure for a replacement that kestrel could never install
// or that would break the texture it replaces: a name a mod list cannot
// hold, an image shorter than its header or of another length than its
// header says, a texture of another name, Bits that contradict its raster.
void CheckReplacement(const Replacement& replacement);

// "non", "rle", "lzh", "lh5" in any letter case; raises EUsageError.
uint8_t ParseMethod(std::string_view name);

struct PackedEntry {
  std::string name;
  uint8_t method = 0;
  std::size_t expandedSize = 0;
  std::size_t storedSize = 0;
};

struct PackedMod {
  std::vector<uint8_t> bytes;        // the whole mod file
  std::vector<PackedEntry> entries;  // filelist first, then one per replacement
};

// Packs the mod list and one entry per replacement, in order (checking them
// is the caller's business); every entry with whichever of methods stores it
// smallest (earlier methods win ties; none given: all four). The archive's
// method ID is the one most entries use, the lower index on a tie. Raises
// EToolFailure if the result does not read back as packed.
PackedMod PackMod(std::vector<Replacement> replacements, std::span<const uint8_t> methods);

// Entry names as PackMod gives them: the wished-for name cut to what a mod
// list holds, with "-2", "-3", ... before the extension where the name is
// already taken (letter case ignored) or is "filelist".
std::vector<std::string> UniqueEntryNames(const std::vector<std::string>& wished);

}  // namespace kestrel::modtool
