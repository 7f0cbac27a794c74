/*
 * Builds mod files from replacements. Replacements come either from a tab-separated manifest, with
 * each image read from a path relative to it, or from every texture of a standalone dictionary
 * sliced out of its bytes. CheckReplacement validates names and image heads against the mod list
 * and texture layout. PackMod renames the entries so that they are unique, puts the encoded mod
 * list first, stores each entry with whichever allowed method gives the fewest bytes, and then
 * reads the whole file back with TCompress. Nothing is returned unless every entry expands to
 * exactly its original bytes.
 */
#include "modtool/pack.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "gamefiles/archive_index.h"
#include "gamefiles/game_layout.h"
#include "modarchive/compress.h"
#include "modtool/errors.h"
#include "modtool/read_file.h"
#include "platform/bytes.h"
#include "platform/memory_stream.h"
#include "platform/text.h"

namespace kestrel::modtool {
namespace {

namespace fs = std::filesystem;

// Each name of a mod list record has a 40-byte field.
constexpr std::size_t kModListNameLimit = 40;
// An extension longer than this is taken for part of the name.
constexpr std::size_t kLongestExtension = 8;
// The order matters: PackMod keeps the earlier method on a size tie, and with none given it tries
// them in this order.
constexpr std::array<uint8_t, 4> kAllMethods = {kMethodStored, kMethodRle, kMethodLzh, kMethodLh5};

// There is always at least one part. "" gives {""}, "a\t\tb" gives {"a", "", "b"}, and a trailing
// separator gives an empty last part.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

// All of the text must be a number. "8" gives 8, while "8 ", "+8", "" and values out of int32
// range give nullopt.
std::optional<int32_t> ParseInt32(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

// The file name part of a path written with slashes or backslashes.
std::string FileNameOf(const std::string& path) {
  // Both separators are accepted, so "tex\\menu.raw" and "tex/menu.raw" both give "menu.raw".
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

Replacement ManifestLine(const std::vector<std::string>& fields, const fs::path& folder,
                         const std::string& origin) {
  // Bits and the path are checked before the image file is read, so a bad line fails without
  // touching the disk.
  const std::optional<int32_t> bits = ParseInt32(fields[4]);
  if (!bits) throw EToolFailure(origin + ": Bits \"" + fields[4] + "\" is not a whole number");
  if (fields[3].empty()) throw EToolFailure(origin + ": the texture image path is empty");
  Replacement r;
  // The entry name wished for is the image's file name, without its folders.
  r.row = {fields[0], fields[1], fields[2], FileNameOf(fields[3]), *bits};
  r.origin = origin;
  r.image = ReadWholeFile((folder / fields[3]).string(), origin);
  return r;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::vector<Replacement> ReadManifest(const fs::path& manifest) {
  const std::vector<uint8_t> bytes = ReadWholeFile(manifest.string(), "");
  const std::string text(bytes.begin(), bytes.end());
  const fs::path folder = manifest.parent_path();
  std::vector<Replacement> replacements;
  int lineNumber = 0;
  bool first = true;
  // Skipped lines are counted too, so "list.tsv:3" is the third line as an editor shows it.
  for (std::string line : SplitOn(text, '\n')) {
    ++lineNumber;
    // Lines ending in "\r\n" lose the "\r", so the last column parses the same as with "\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a '#' in the first column makes a comment; a line of spaces and tabs counts as blank.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    const std::vector<std::string> fields = SplitOn(line, '\t');
    // Only the first line that is neither blank nor a comment can be a heading; a later "IMGName"
    // line is treated as data.
    const bool heading = first && EqualsIgnoreAsciiCase(fields[0], "IMGName");
    first = false;
    if (heading) continue;
    const std::string origin = manifest.string() + ":" + std::to_string(lineNumber);
    // The count is checked first because ManifestLine indexes fields[0] to fields[4].
    if (fields.size() != 5) {
      throw EToolFailure(origin + ": expected 5 tab-separated columns (IMGName, TXDname, "
                                  "ImageName, texture image, Bits), found " +
                         std::to_string(fields.size()));
    }
    replacements.push_back(ManifestLine(fields, folder, origin));
  }
  return replacements;
}

std::vector<Replacement> ReadDictionary(const std::string& txdPath, const std::string& archive,
                                        const std::string& dictionary) {
  // Only a path that is its own data file is accepted; any other path is refused as a usage error.
  if (DataFileNameFor(txdPath) != txdPath) {
    throw EUsageError("--from-txd needs a texture dictionary (.txd), not " + txdPath);
  }
  // A standalone dictionary needs a single directory row.
  DirTable dirs(1);
  TextureTable textures(kTextureTableCapacity);
  std::string dataFile;
  // The whole file is read up front, because each texture's image is sliced out of these bytes at
  // its FPos.
  const std::vector<uint8_t> bytes = ReadWholeFile(txdPath, "");
  IndexArchive(txdPath, dirs, textures, dataFile);
  ScanDictionaries(dataFile, dirs, textures);
  if (textures.RecordCount() == 0) throw EToolFailure(txdPath + " holds no textures");

  std::vector<Replacement> replacements;
  for (const TextureTableRow& texture : textures.Rows()) {
    const std::string origin = txdPath + ": texture " + std::to_string(texture.Pos) + " (" +
                               texture.Name + ")";
    // An empty Bits is a raster code without a known bit depth.
    if (!texture.Bits) throw EToolFailure(origin + " has a raster code kestrel cannot install");
    const auto start = static_cast<std::size_t>(texture.FPos);
    const auto length = static_cast<std::size_t>(texture.SizeBytes);
    // This bound cannot overflow: with 100 bytes, start 90 and length 20 fail because 20 > 100 -
    // 90.
    if (start > bytes.size() || length > bytes.size() - start) {
      throw EToolFailure(origin + " runs past the end of the file");
    }
    Replacement r;
    // The texture's name plus ".raw" is the entry name wished for; PackMod may change it.
    r.row = {archive, dictionary, texture.Name, texture.Name + ".raw", *texture.Bits};
    r.image.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                   bytes.begin() + static_cast<std::ptrdiff_t>(start + length));
    r.origin = origin;
    replacements.push_back(std::move(r));
  }
  return replacements;
}

void CheckReplacement(const Replacement& r) {
  const std::string& origin = r.origin;
  const std::pair<const char*, const std::string*> names[] = {
      {"IMGName", &r.row.imgName}, {"TXDname", &r.row.txdName}, {"ImageName", &r.row.imageName}};
  for (const auto& [column, value] : names) {
    if (value->empty()) throw EToolFailure(origin + ": " + column + " is empty");
    // A NUL would end the name early inside its 40-byte field, so it is refused like an overlong
    // name.
    if (value->size() > kModListNameLimit || value->find('\0') != std::string::npos) {
      throw EToolFailure(origin + ": " + column + " " + Quoted(*value) +
                         " does not fit a mod list (40 characters at most)");
    }
  }

  // Only Bits 8 counts as paletted, and the head length depends on it.
  const bool paletted = r.row.bits == 8;
  const auto head = static_cast<std::size_t>(layout::TextureHeadLength(paletted));
  const std::string bitsText = "Bits " + std::to_string(r.row.bits);
  if (r.image.size() < head) {
    throw EToolFailure(origin + ": the texture image has " + std::to_string(r.image.size()) +
                       " bytes, less than the " + std::to_string(head) + "-byte head that " +
                       bitsText + " needs");
  }
  // The image size is the last field of the head. With a head of H bytes that says N, the image
  // must be exactly H + N bytes.
  const int32_t imageSize = ReadInt32LE(r.image.data() + head - layout::kImageSizeFieldSize);
  // A negative size is refused before the cast, which would otherwise turn it into a huge value.
  if (imageSize < 0 || r.image.size() - head != static_cast<std::size_t>(imageSize)) {
    throw EToolFailure(origin + ": the texture image has " + std::to_string(r.image.size()) +
                       " bytes, but its head (read for " + bitsText + ") says " +
                       std::to_string(head) + " + " + std::to_string(imageSize));
  }
  const std::string stored =
      layout::DecodeNameField(r.image.data() + layout::kTextureNameOffset, layout::kTextureNameSize);
  if (!EqualsIgnoreAsciiCase(stored, r.row.imageName)) {
    throw EToolFailure(origin + ": the texture image holds texture " + Quoted(stored) +
                       ", not " + Quoted(r.row.imageName));
  }
  const layout::RasterFormat* format =
      layout::FindRasterFormat(ReadUInt32LE(r.image.data() + layout::kTextureRasterOffset));
  // An unknown raster code (nullptr) passes; only a known raster whose palette use disagrees with
  // Bits fails.
  if (format != nullptr && format->paletted != paletted) {
    throw EToolFailure(origin + ": " + bitsText + " does not fit its " + std::string(format->type) +
                       " raster (paletted textures take Bits 8)");
  }
}

uint8_t ParseMethod(std::string_view name) {
  for (const uint8_t method : kAllMethods) {
    if (EqualsIgnoreAsciiCase(name, kMethodIds[method])) return method;
  }
  throw EUsageError("unknown method \"" + std::string(name) + "\" (use non, rle, lzh or lh5)");
}

// Names are recorded lowercased, so "Menu.raw" and "menu.raw" collide. "filelist" is reserved, so
// a wished "FILELIST" becomes "FILELIST-2".
std::vector<std::string> UniqueEntryNames(const std::vector<std::string>& wished) {
  std::set<std::string> taken = {"filelist"};
  std::vector<std::string> names;
  for (const std::string& name : wished) {
    const std::size_t dot = name.rfind('.');
    // A dot in the first position, or an extension longer than 8 characters counting the dot, is
    // kept as part of the stem: ".hidden" has no extension.
    const bool hasExtension = dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestExtension;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    if (stem.empty()) stem = "entry";
    for (int n = 1;; ++n) {
      const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
      const std::string candidate =
          stem.substr(0, kModListNameLimit - extension.size() - suffix.size()) + suffix + extension;
      if (taken.insert(AsciiLower(candidate)).second) {
        names.push_back(candidate);
        break;
      }
    }
  }
  return names;
}

PackedMod PackMod(std::vector<Replacement> replacements, std::span<const uint8_t> methods) {
  // The span is repointed at the constant table; the caller's storage is left alone.
  if (methods.empty()) methods = kAllMethods;
  std::vector<std::string> wished;
  for (const Replacement& r : replacements) wished.push_back(r.row.arcName);
  const std::vector<std::string> names = UniqueEntryNames(wished);
  std::vector<tools::ModListRow> rows;
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    // The unique names go back into the rows, so the mod list names exactly the entries written.
    replacements[i].row.arcName = names[i];
    rows.push_back(replacements[i].row);
  }

  tools::ModArchive archive;
  auto addEntry = [&archive](std::string name, std::vector<uint8_t> data) {
    tools::ModEntry& e = archive.entries.emplace_back();
    e.name = std::move(name);
    e.data = std::move(data);
  };
  addEntry("filelist", tools::EncodeModList(rows));
  for (Replacement& r : replacements) addEntry(r.row.arcName, std::move(r.image));
  uint64_t total = 0;
  for (const tools::ModEntry& e : archive.entries) total += e.data.size();
  // The limit is the expanded total, checked before any encoding is done.
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    throw EToolFailure("the textures add up to " + std::to_string(total) +
                       " bytes; a mod file holds less than 2 GiB");
  }

  PackedMod packed;
  std::map<uint8_t, int> uses;
  for (tools::ModEntry& e : archive.entries) {
    for (const uint8_t method : methods) {
      std::vector<uint8_t> stored = tools::EncodeWithMethod(method, e.data);
      // The first method always fills stored; a later one replaces it only when strictly smaller,
      // so ties keep the earlier method.
      if (!e.stored || stored.size() < e.stored->size()) {
        e.stored = std::move(stored);
        e.method = method;
      }
    }
    ++uses[e.method];
    packed.entries.push_back({e.name, e.method, e.data.size(), e.stored->size()});
  }
  // Ties go to the lower method index.
  uint8_t mostUsed = uses.begin()->first;
  for (const auto& [method, count] : uses) {
    if (count > uses[mostUsed]) mostUsed = method;
  }
  archive.methodId = std::string(kMethodIds[mostUsed]);
  packed.bytes = tools::WriteModArchive(archive);

  // The reader, not the writer, decides whether the file is right.
  MemoryStream file(std::move(packed.bytes));
  TCompress reader;
  std::size_t index = 0;
  reader.WalkEntries(file, [&](Stream& source, const EntryHeader& header, const std::string& name,
                               const std::string& methodId) {
    // Entries whose name differs from the next expected one are passed over; index moves only when
    // a match is checked.
    if (index >= archive.entries.size() || name != archive.entries[index].name) return;
    const tools::ModEntry& expected = archive.entries[index];
    MemoryStream expanded;
    try {
      reader.ExpandEntry(expanded, source, header, methodId);
    } catch (const std::exception& failure) {
      throw EToolFailure("entry " + name + " did not read back after packing (" +
                         failure.what() + "); nothing was written");
    }
    // The expanded bytes are compared with the original data, which catches an encoder whose
    // output decodes without error but wrongly.
    if (expanded.Bytes() != expected.data) {
      throw EToolFailure("entry " + name + " did not read back after packing with method " +
                         std::string(kMethodIds[expected.method]) + "; nothing was written");
    }
    ++index;
  });
  // Falling short means some packed entry was never found in order during the read-back.
  if (index != archive.entries.size()) {
    throw EToolFailure("the packed mod file did not read back whole; nothing was written");
  }
  // The bytes that were moved into the stream for checking are taken back out as the result.
  packed.bytes = file.TakeBytes();
  return packed;
}

}  // namespace kestrel::modtool
