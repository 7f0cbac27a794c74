#pragma once
// The fuzz targets: each is a function over arbitrary bytes that feeds them
// to one reader and checks what the reader must guarantee. The libFuzzer
// programs and the regression test call the same functions, so a saved
// finding replays exactly as it was found.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::fuzz {

// A broken guarantee. Deliberately not a std::exception: the readers' own
// failures are std::exceptions, and no handler meant for them may swallow
// this one.
struct FuzzFailure {
  std::string what;
};

// Runs the reader over data and returns a short account of what it did
// (for the whole run: the console output). Raises FuzzFailure when a
// guarantee is broken; anything else escaping is a fault as well.
using TargetBody = std::string (*)(std::span<const uint8_t> data);

struct Target {
  std::string_view name;
  TargetBody body;
  std::string_view what;  // one line for the README and --help
};

std::span<const Target> Targets();
const Target* FindTarget(std::string_view name);

// Starting inputs made by the project's own writers and encoders.
struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<Seed> SeedsFor(std::string_view target);

// ---- Input layouts ----------------------------------------------------

// lzh, lh5: four bytes of Destsize, then the stored stream. The first byte
// k says how the next three (little-endian) make the size:
//   0x00-0x7F  their low (k mod 17) bits: below 64 KiB, small sizes as
//              common as large ones;
//   0x80-0xF7  0 or minus their value;
//   0xF8-0xFF  their low 17 to largestBits bits. Rare on purpose: an
//              expansion that long is slow and adds little (what runs past
//              the stream is zero bits).
// LZH stops at 256 KiB, several rebuilds of its adaptive tree: the tree
// update costs far more per byte than LH5's tables, and a corpus full of
// megabyte expansions would make the fuzzer crawl. LH5 goes up to 4 MiB.
inline constexpr std::size_t kDestsizeFieldSize = 4;
inline constexpr uint8_t kLargeDestsize = 0xF8;
inline constexpr unsigned kLzhDestsizeBits = 18;
inline constexpr unsigned kLh5DestsizeBits = 22;
int32_t DecodeDestsize(std::span<const uint8_t> data, unsigned largestBits);
// For 0, negative sizes and sizes below 2^largestBits.
std::vector<uint8_t> EncodeDestsize(int32_t destsize);

// lh5_table: tableBits = 1 + first byte mod 12, then one code length per
// byte for up to 510 symbols.

// index: a kind byte (bit 0: a standalone dictionary; bit 1: the archive's
// extension in capitals), then the directory file as a part and the data
// file as the rest (see SplitParts); a standalone dictionary is the rest.

// A part is a 4-byte little-endian length and that many bytes (fewer when
// the input ends first).
std::vector<uint8_t> TakePart(std::span<const uint8_t>& data);
void AppendPart(std::vector<uint8_t>& out, std::span<const uint8_t> part);

// run: a folder of files, each a name length byte, the name and a part. The
// first file is the mod file. Names are made safe for the scratch folder:
// backslashes and zero bytes become '_', empty, "." and ".." components are
// dropped, and a name left empty becomes "f<number>".
struct BundleFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
inline constexpr std::size_t kMaxBundleFiles = 8;
std::vector<uint8_t> EncodeBundle(std::span<const BundleFile> files);
std::vector<BundleFile> DecodeBundle(std::span<const uint8_t> data);

// ---- Whole run --------------------------------------------------------

// What a whole run on a scratch copy of the bundle's folder did.
struct RunReport {
  bool ran = false;          // false: the input was set aside (see run_target.cpp)
  std::string output;        // the console, byte for byte
  std::string stoppedBy;     // the failure that ended the run early, if any
  int injected = 0;          // rows that ended " - OK!"
  bool filesUnchanged = true;
};
RunReport WholeRun(std::span<const uint8_t> data);

// Entry names the archive target asks for besides those it finds.
inline constexpr std::string_view kFixedEntryNames[] = {"FileList", ""};

// The key the archive and round-trip targets expand locked entries with.
inline constexpr int32_t kFuzzKey = 0x5A3C9617;

}  // namespace kestrel::fuzz
