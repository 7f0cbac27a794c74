#pragma once
// Looking into mod files and game archives without changing them.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kestrel::modtool {

// True when the file starts with a mod archive's signature.
bool IsModFile(const std::string& path);

// The archive header, every entry with whether it expands to its checksum,
// and the mod list rows in file order. Returns the number of entries that
// fail their check.
int ListMod(const std::string& modFile, std::ostream& out);

// The dictionaries of a directory file or standalone .txd and every texture
// the scan finds in them.
void ListGameArchive(const std::string& archive, std::ostream& out);

// Every entry named entryName (letter case ignored, as the reader matches),
// expanded and joined; raises EToolFailure when there is none or one fails.
std::vector<uint8_t> ExtractEntry(const std::string& modFile, const std::string& entryName);

}  // namespace kestrel::modtool
