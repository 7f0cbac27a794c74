// A whole run on a scratch folder made from the input: the mod file and the
// game files. Afterwards no file may have been created or removed, no file
// may have changed length, and every file must hold exactly its old bytes
// with the replacement of each row that the run reported " - OK!" laid
// over it.
//
// Inputs are set aside (nothing is run) when the mod list names a path
// outside the scratch folder, or when an entry the run would visit is coded
// with LZH or LH5 and claims more than kMaxExpandedSize bytes: both decoders
// run on as zero bits to the claimed size, which is a question of memory and
// time, not of the reader.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "driver/messages.h"
#include "driver/modlist.h"
#include "driver/patch_run.h"
#include "fuzz/targets/bodies.h"
#include "fuzz/targets/support.h"
#include "gamefiles/archive_index.h"
#include "platform/console.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"

namespace kestrel::fuzz {
namespace {

namespace fs = std::filesystem;

bool StaysInside(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool Admissible(const std::string& modName) {
  TCompress compress;
  bool sizesBounded = true;
  try {
    FileStream file(modName, FileMode::ReadShared);
    compress.WalkEntries(file, [&](Stream&, const EntryHeader& header, const std::string&,
                                   const std::string&) {
      if ((header.Method == kMethodLzh || header.Method == kMethodLh5) &&
          header.ExpandedSize > kMaxExpandedSize) {
        sizesBounded = false;
      }
    });
  } catch (const std::exception&) {
    // The run fails the same way before it expands anything.
  }
  if (!sizesBounded) return false;

  MemoryStream list;
  try {
    compress.ExpandEntryToStream(modName, list, "filelist");
  } catch (const std::exception&) {
    return true;
  }
  ModListTable rows(0);
  DecodeModList(list.Bytes(), rows);
  return std::all_of(rows.Rows().begin(), rows.Rows().end(),
                     [](const ModListTableRow& row) { return StaysInside(row.IMGName); });
}

// Files whose name collides with a folder of another file are left out.
void WriteFolder(const fs::path& folder, const std::vector<BundleFile>& files) {
  for (const BundleFile& file : files) {
    const fs::path path = folder / file.name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error || fs::is_directory(path, error)) continue;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
  }
}

std::size_t CountOk(const std::string& output) {
  const std::string ending = std::string(msg::kInjectOk) + "\r\n";
  std::size_t count = 0;
  for (std::size_t at = output.find(ending); at != std::string::npos;
       at = output.find(ending, at + ending.size())) {
    ++count;
  }
  return count;
}

}  // namespace

RunReport WholeRun(std::span<const uint8_t> data) {
  RunReport report;
  const std::vector<BundleFile> files = DecodeBundle(data);
  if (files.empty()) return report;

  const ScratchFolder folder;
  WriteFolder(folder.Path(), files);
  const CurrentDirectory inside(folder.Path());
  const std::string modName = files[0].name;
  if (!Admissible(modName)) return report;
  report.ran = true;

  const auto before = Snapshot(folder.Path());
  auto expected = before;
  std::ostringstream out;
  Console console(out);
  PatchRun run(console);
  try {
    if (run.LoadModList(modName)) {
      run.Walk([&](const ModListTableRow& row, InjectOutcome outcome) {
        if (outcome != InjectOutcome::Injected) return;
        // The row wrote its replacement at the located texture of the data
        // file it had open.
        const std::string file =
            fs::path(ResolveGamePath(DataFileNameFor(row.IMGName))).lexically_normal().generic_string();
        const int32_t fpos = run.Textures().Current().FPos;
        MemoryStream replacement;
        try {
          TCompress reference;
          reference.ExpandEntryToStream(modName, replacement, row.ArcName);
        } catch (const std::exception& failure) {
          Fail("the replacement of an injected row does not expand: " + std::string(failure.what()));
        }
        const auto target = expected.find(file);
        Check(target != expected.end(), "injected into " + file + ", which is no file of the folder");
        std::vector<uint8_t>& bytes = target->second;
        Check(fpos >= 0 && static_cast<std::size_t>(fpos) + replacement.Bytes().size() <= bytes.size(),
              "a texture reported OK does not lie inside " + file);
        std::copy(replacement.Bytes().begin(), replacement.Bytes().end(), bytes.begin() + fpos);
        ++report.injected;
      });
    }
  } catch (const std::exception& failure) {
    // Only the unguarded open of a data file for writing ends a run early.
    report.stoppedBy = failure.what();
  }
  report.output = out.str();

  const auto after = Snapshot(folder.Path());
  Check(CountOk(report.output) == static_cast<std::size_t>(report.injected),
        "the OK lines and the injected rows differ");
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    Check(now != after.end(), name + " was removed");
    Check(now->second.size() == bytes.size(), name + " changed length");
    Check(now->second == expected.at(name), name + " changed outside the textures reported OK");
  }
  Check(after.size() == before.size(), "the run created a file");
  report.filesUnchanged = after == before;
  return report;
}

std::string RunTarget(std::span<const uint8_t> data) {
  const RunReport report = WholeRun(data);
  if (!report.ran) return "set aside";
  return report.output + (report.stoppedBy.empty() ? "" : "stopped: " + report.stoppedBy);
}

}  // namespace kestrel::fuzz
