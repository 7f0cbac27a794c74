/*
 * Holds the fixed table of named fuzz targets, each pairing a name with its body function and a
 * one-line description. Targets() exposes the whole table in order, and FindTarget looks a name up
 * exactly, returning a pointer into the same static table or null when no name matches.
 */
#include <algorithm>
#include <array>

#include "fuzz/targets/bodies.h"
#include "fuzz/targets/fuzz_targets.h"

namespace kestrel::fuzz {
namespace {

// The size must match the initializers: more initializers fail to compile, and fewer would leave
// trailing entries with empty names and null bodies.
constexpr std::array<Target, 9> kTargets = {{
    {"archive", ArchiveTarget,
     "container walk and entry expansion over arbitrary archive bytes, from memory and by name from a file"},
    {"rle", RleTarget, "RleExpand alone"},
    {"lzh", LzhTarget, "LzhExpand alone, Destsize from the input"},
    {"lh5", Lh5Target, "Lh5Expand alone, Destsize from the input"},
    {"lh5_table", Lh5TableTarget, "Lh5MakeTable on arbitrary length lists and table sizes"},
    {"modlist", ModListTarget, "mod list decoding, sort and lookups"},
    {"index", IndexTarget, "IndexArchive and ScanDictionaries over an arbitrary directory and data file"},
    {"run", RunTarget, "a whole run on a scratch folder made from the input"},
    {"roundtrip", RoundTripTarget, "arbitrary bytes through each encoder and back, alone and as locked entries"},
}};

}  // namespace

std::span<const Target> Targets() { return kTargets; }

const Target* FindTarget(std::string_view name) {
  const auto it = std::find_if(kTargets.begin(), kTargets.end(),
                               [name](const Target& t) { return t.name == name; });
  return it == kTargets.end() ? nullptr : &*it;
}

}  // namespace kestrel::fuzz
