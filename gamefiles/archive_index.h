#pragma once
// Indexing a game archive: its directory (or a standalone dictionary) into
// DirTable, then every texture of its dictionaries into TextureTable.

#include <string>

#include "gamefiles/tables.h"

namespace kestrel {

// The data file of an archive named as in the mod list: the name itself for
// a ".txd" (any letter case), otherwise the name with its extension replaced
// by (or, without one, extended by) ".img". Slash, backslash and colon all
// end the search for the extension's dot.
std::string DataFileNameFor(const std::string& archivePath);

// Empties both tables, sets dataFileName, fills DirTable and makes its first
// row current. Raises when a file cannot be opened.
void IndexArchive(const std::string& archivePath, DirTable& dirTable, TextureTable& textureTable,
                  std::string& dataFileName);

// Appends one TextureTable row per texture of every dictionary that DirTable
// lists. Raises when the data file cannot be opened.
void ScanDictionaries(const std::string& dataFileName, DirTable& dirTable,
                      TextureTable& textureTable);

}  // namespace kestrel
