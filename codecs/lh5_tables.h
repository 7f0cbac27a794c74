#pragma once
// Decode tables of the LH5 canonical codes: a direct lookup on the next
// tableBits bits, and tree nodes in the workspace for the longer codes.

#include <cstdint>
#include <span>

#include "codecs/lh5_workspace.h"

namespace kestrel {

// Builds table (2^tableBits entries) and the tree nodes from the code lengths
// of lengths.size() symbols (at most 510, tableBits at most 12). An entry below
// the symbol count is a symbol; from the symbol count up it is a tree node,
// numbered in the order the symbols need them. Raises ELZHBadDecodeTable,
// writing nothing, unless the lengths (0 to 16, 0 meaning unused) form an
// exact, complete prefix code.
void Lh5MakeTable(Lh5Workspace& ws, std::span<const uint8_t> lengths, int tableBits,
                  std::span<uint16_t> table);

}  // namespace kestrel
