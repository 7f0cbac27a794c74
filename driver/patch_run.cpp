#include "driver/patch_run.h"

#include <exception>

#include "driver/messages.h"
#include "driver/modlist.h"
#include "gamefiles/archive_index.h"
#include "platform/memory_stream.h"
#include "platform/program.h"
#include "platform/text.h"

namespace kestrel {

PatchRun::PatchRun(Console& console, PatchOptions options)
    : console_(console), options_(options) {
  compress_.Name = "Compress1";
}

bool PatchRun::LoadModList(const std::string& modFileName) {
  ModFileName = modFileName;
  modListTable_.Empty();
  loadFailure_.clear();
  try {
    MemoryStream stream;
    compress_.ExpandEntryToStream(ModFileName, stream, "filelist");
    DecodeModList(stream.Bytes(), modListTable_);
  } catch (const std::exception& failure) {
    loadFailure_ = failure.what();
    console_.WriteLine(msg::kErrorOpeningModFile);
    return false;
  }
  modListTable_.SortOn(&ModListTableRow::IMGName);
  return true;
}

void PatchRun::Walk() {
  Walk([](const ModListTableRow&, InjectOutcome) {});
}

InjectOutcome PatchRun::StepRow(const ModListTableRow& row) {
  // Exact comparison: a change of letter case alone indexes the archive again.
  if (row.IMGName != CurrentArchiveName && !SwitchArchive(row)) return InjectOutcome::Skipped;
  if (!GameFile) {
    console_.WriteLine(FillPlaceholders(msg::kSkipping, {AsciiLower(row.TXDname),
                                                         AsciiLower(row.ImageName)}));
    return InjectOutcome::Skipped;
  }
  return InjectTexture(row);
}

bool PatchRun::SwitchArchive(const ModListTableRow& row) {
  GameFile.reset();
  CurrentArchiveName = row.IMGName;
  const std::string lowered = AsciiLower(row.IMGName);
  try {
    // The archive file must be writable and free, although only its data
    // file is ever written.
    FileStream probe(row.IMGName, FileMode::ReadWriteAlone);
  } catch (const std::exception&) {
    console_.WriteLine(FillPlaceholders(msg::kCannotFind, {lowered}));
    return false;
  }
  console_.WriteLine(std::string(msg::kIndexing) + lowered);
  try {
    IndexArchive(row.IMGName, dirTable_, textureTable_, DataFileName);
    ScanDictionaries(DataFileName, dirTable_, textureTable_);
    const int32_t count = textureTable_.RecordCount();
    console_.WriteLine(std::string(msg::kParsed) + std::to_string(count) +
                       std::string(count == 1 ? msg::kTextureSingular : msg::kTexturePlural));
  } catch (const std::exception&) {
    console_.WriteLine(FillPlaceholders(msg::kErrorParsing, {row.IMGName}));
    return false;
  }
  // Not guarded: a data file that was readable but cannot be written stops
  // the run. A dry run opens it the same way so that it fails alike.
  GameFile.emplace(DataFileName, FileMode::ReadWriteAlone);
  return true;
}

int RunKestrel(int argc, const char* const* argv, Console& console) {
  console.WriteLine(BannerLine());
  if (argc < 2) {
    console.WriteLine(FillPlaceholders(msg::kUsage, {AsciiLower(ProgramFileName(argv[0]))}));
    return 0;
  }
  PatchRun run(console);
  if (!run.LoadModList(argv[1])) return 0;
  run.Walk();
  return 0;
}

}  // namespace kestrel
