/*
 * Reads mod files and game archives only to report on them. ListMod reads the archive header,
 * rewinds, walks every entry while expanding each into a counting sink to check it, and then
 * decodes the filelist entry into mod list rows. ListGameArchive indexes an archive, scans its
 * dictionaries and prints one table of dictionaries and one of textures. ExtractEntry makes one
 * pass to count the matching entries and a second to expand them. Reader failures reach the caller
 * as EToolFailure, prefixed with the mod file's path wherever ReadingMod wraps the step.
 */
#include "modtool/inspect.h"

#include <array>
#include <exception>
#include <map>

#include "driver/modlist.h"
#include "gamefiles/archive_index.h"
#include "modarchive/compress.h"
#include "modtool/errors.h"
#include "modtool/text_table.h"
#include "platform/counting_stream.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/text.h"

namespace kestrel::modtool {
namespace {

using Align = TextTable::Align;

// A method byte past the end of kMethodIds still prints, as "#" and its number: 200 shows as
// "#200".
std::string MethodName(uint8_t method) {
  return method < kMethodIds.size() ? std::string(kMethodIds[method])
                                    : "#" + std::to_string(method);
}

// Short words for the table; the component's own messages are long.
std::string CheckWord(const std::exception& failure) {
  // Only these three failure types get short words; any other exception shows its own what() text
  // in the Check column.
  if (dynamic_cast<const EBadChecksum*>(&failure) != nullptr) return "bad checksum";
  if (dynamic_cast<const EInvalidKey*>(&failure) != nullptr) return "locked, needs a key";
  if (dynamic_cast<const ELZHBadDecodeTable*>(&failure) != nullptr) return "bad decode table";
  return failure.what();
}

FileStream OpenMod(const std::string& modFile) {
  try {
    return FileStream(modFile, FileMode::ReadAlone);
  } catch (const std::exception& failure) {
    throw EToolFailure(failure.what());
  }
}

// Runs a step that reads modFile; failures of the reader name the file.
template <class Step>
auto ReadingMod(const std::string& modFile, Step&& step) {
  // An EToolFailure passes through unchanged, so a message is never prefixed with the path twice;
  // the return type is whatever step returns.
  try {
    return step();
  } catch (const EToolFailure&) {
    throw;
  } catch (const std::exception& failure) {
    throw EToolFailure(modFile + ": " + failure.what());
  }
}

}  // namespace

bool IsModFile(const std::string& path) {
  // The file is opened outside ReadingMod, so an open failure keeps OpenMod's message without the
  // path prefix.
  FileStream file = OpenMod(path);
  std::array<uint8_t, kArchiveSignature.size()> start{};
  return ReadingMod(path, [&] {
    // A file shorter than the signature makes Read return fewer bytes, so it yields false instead
    // of throwing.
    return file.Read(start.data(), start.size()) == start.size() && start == kArchiveSignature;
  });
}

int ListMod(const std::string& modFile, std::ostream& out) {
  int problems = 0;
  TCompress reader;
  TextTable entries({{"Entry"},
                     {"Method"},
                     {"Stored", Align::Right},
                     {"Expanded", Align::Right},
                     {"Lock", Align::Right},
                     {"Check"}});
  std::string methodId;
  bool hasFileList = false;
  const ArchiveHeader header = ReadingMod(modFile, [&] {
    FileStream file = OpenMod(modFile);
    const ArchiveHeader h = reader.ReadArchiveHeader(file, methodId);
    // Reading the header has moved the stream position, so it is set back to zero before the walk.
    file.Seek(0);
    reader.WalkEntries(file, [&](Stream& source, const EntryHeader& entry, const std::string& name,
                                 const std::string& id) {
      hasFileList = hasFileList || EqualsIgnoreAsciiCase(name, "filelist");
      std::string check = "ok";
      // The sink keeps no bytes, only their count. If the header says 1024 and 1000 come out, the
      // Check column shows "expands to 1000 bytes".
      CountingStream sink;
      try {
        reader.ExpandEntry(sink, source, entry, id);
        if (sink.Size() != entry.ExpandedSize) {
          check = "expands to " + std::to_string(sink.Size()) + " bytes";
        }
      } catch (const std::exception& failure) {
        // The failure is caught per entry, so one bad entry does not stop the listing of the rest.
        check = CheckWord(failure);
      }
      if (check != "ok") ++problems;
      entries.Add({name, MethodName(entry.Method), std::to_string(entry.StoredSize),
                   std::to_string(entry.ExpandedSize), std::to_string(entry.Lock), check});
    });
    return h;
  });

  // The header block is printed only after the walk, because methodId and the entry count are
  // filled in during it.
  out << "Mod file:   " << modFile << '\n'
      << "Method ID:  " << methodId << '\n'
      << "Total size: " << header.TotalSize << " bytes expanded\n"
      << "Entries:    " << entries.RowCount() << "\n\n";
  entries.Print(out);
  out << '\n';

  // Without a filelist entry there are no rows to decode, and only the entries' problems are
  // returned.
  if (!hasFileList) {
    out << "Mod list:   none (no filelist entry)\n";
    return problems;
  }
  ModListTable rows(kModListTableCapacity);
  try {
    MemoryStream list;
    // This opens modFile again by name and is not wrapped by ReadingMod, so its failure is caught
    // just below.
    reader.ExpandEntryToStream(modFile, list, "filelist");
    DecodeModList(list.Bytes(), rows);
  } catch (const std::exception& failure) {
    // The filelist entry has already been counted as failing its check.
    out << "Mod list:   cannot be read: " << failure.what() << '\n';
    return problems;
  }
  out << "Mod list:   " << Counted(rows.Rows().size(), "row", "rows") << "\n\n";
  TextTable table({{"IMGName"}, {"TXDname"}, {"ImageName"}, {"ArcName"}, {"Bits", Align::Right}});
  for (const ModListTableRow& row : rows.Rows()) {
    table.Add({row.IMGName, row.TXDname, row.ImageName, row.ArcName, std::to_string(row.Bits)});
  }
  table.Print(out);
  return problems;
}

void ListGameArchive(const std::string& archive, std::ostream& out) {
  // Failures in indexing or scanning become EToolFailure with their own messages and no path
  // prefix.
  DirTable dirs(kDirTableCapacity);
  TextureTable textures(kTextureTableCapacity);
  std::string dataFile;
  try {
    IndexArchive(archive, dirs, textures, dataFile);
    ScanDictionaries(dataFile, dirs, textures);
  } catch (const std::exception& failure) {
    throw EToolFailure(failure.what());
  }

  // The textures are counted per dictionary; a texture's DirID is matched against an entry's Pos.
  std::map<int32_t, int> texturesOf;
  for (const TextureTableRow& t : textures.Rows()) ++texturesOf[t.DirID];
  std::map<int32_t, std::string> dictionaryName;
  TextTable dictionaries(
      {{"Dictionary"}, {"Offset", Align::Right}, {"Size", Align::Right}, {"Textures", Align::Right}});
  for (const DirTableRow& entry : dirs.Rows()) {
    dictionaryName[entry.Pos] = entry.Name;
    // Entries without textures still get a name for lookups but no row, so "Entries" can exceed
    // "Dictionaries".
    if (texturesOf.count(entry.Pos) == 0) continue;
    dictionaries.Add({entry.Name, std::to_string(entry.FPos), entry.Size,
                      std::to_string(texturesOf[entry.Pos])});
  }

  out << "Archive:      " << archive << '\n'
      << "Data file:    " << dataFile << '\n'
      << "Entries:      " << dirs.Rows().size() << '\n'
      << "Dictionaries: " << dictionaries.RowCount() << '\n'
      << "Textures:     " << textures.Rows().size() << "\n\n";
  if (dictionaries.RowCount() == 0) return;
  dictionaries.Print(out);
  out << '\n';

  // Offset and Bytes are what a replacement overwrites: the texture from its
  // header to the end of its image data.
  TextTable table({{"Dictionary"},
                   {"No", Align::Right},
                   {"Texture"},
                   {"Type"},
                   {"Bits", Align::Right},
                   {"Dimensions"},
                   {"Offset", Align::Right},
                   {"Bytes", Align::Right},
                   {"Image size", Align::Right}});
  auto text = [](const std::optional<int32_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  for (const TextureTableRow& t : textures.Rows()) {
    // A DirID that matches no entry makes operator[] insert an empty name, so the Dictionary cell
    // is blank.
    table.Add({dictionaryName[t.DirID], std::to_string(t.Pos), t.Name, t.Type.value_or("unknown"),
               text(t.Bits), t.Dimensions, std::to_string(t.FPos), std::to_string(t.SizeBytes),
               text(t.Size)});
  }
  table.Print(out);
}

std::vector<uint8_t> ExtractEntry(const std::string& modFile, const std::string& entryName) {
  return ReadingMod(modFile, [&] {
    // The first pass only counts matches, so an absent name gets its own message rather than a
    // reader error. The braces end the first FileStream and reader before the file is opened again
    // by name.
    int matches = 0;
    {
      FileStream file = OpenMod(modFile);
      TCompress reader;
      reader.WalkEntries(file, [&](Stream&, const EntryHeader&, const std::string& name,
                                   const std::string&) {
        if (EqualsIgnoreAsciiCase(name, entryName)) ++matches;
      });
    }
    if (matches == 0) throw EToolFailure(modFile + " has no entry named " + entryName);
    MemoryStream expanded;
    TCompress reader;
    reader.ExpandEntryToStream(modFile, expanded, entryName);
    // TakeBytes hands over the expanded bytes of every match, which were written into one stream.
    return expanded.TakeBytes();
  });
}

}  // namespace kestrel::modtool
