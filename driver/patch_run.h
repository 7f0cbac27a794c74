#pragma once
// The patch run: banner, mod list, the sorted walk over its rows with the
// switch between game archives, and the injection of each texture.

#include <cstdint>
#include <optional>
#include <string>

#include "gamefiles/tables.h"
#include "modarchive/compress.h"
#include "platform/console.h"
#include "platform/file_stream.h"

namespace kestrel {

// How one row ended; the console line says the same in words.
enum class InjectOutcome {
  Skipped,        // the row's archive is not open
  NotFound,
  HeaderCutShort,
  NamesDiffer,
  CompressionError,
  SizesDiffer,
  Injected,
  WriteFailed,
  AlreadyInstalled,  // only reported when writing is switched off
  WouldInject,       // only reported when writing is switched off
};

struct PatchOptions {
  // Off: every decision is taken as in a real run, files are opened alike,
  // but no texture is written.
  bool write = true;
};

class PatchRun {
 public:
  PatchRun(Console& console, PatchOptions options = {});

  // Loads and sorts the mod list. False after "Error opening mod-file".
  bool LoadModList(const std::string& modFileName);
  // Walks the sorted mod list; calls onRow after each row with its outcome.
  template <class OnRow>
  void Walk(OnRow&& onRow);
  void Walk();

  // One step of the walk for the current row; exposed for tests.
  bool SwitchArchive(const ModListTableRow& row);
  InjectOutcome InjectTexture(const ModListTableRow& row);

  DirTable& Dirs() { return dirTable_; }
  TextureTable& Textures() { return textureTable_; }
  ModListTable& ModList() { return modListTable_; }
  TCompress& Compress() { return compress_; }

 private:
  InjectOutcome StepRow(const ModListTableRow& row);

  Console& console_;
  PatchOptions options_;
  DirTable dirTable_{kDirTableCapacity};
  TextureTable textureTable_{kTextureTableCapacity};
  ModListTable modListTable_{kModListTableCapacity};
  TCompress compress_;

  std::string ModFileName;
  std::string CurrentArchiveName;
  std::optional<FileStream> GameFile;
  std::string DataFileName;
};

template <class OnRow>
void PatchRun::Walk(OnRow&& onRow) {
  CurrentArchiveName.clear();
  console_.WriteLine("Let's start modding :)");
  GameFile.reset();
  for (modListTable_.First(); !modListTable_.Eof(); modListTable_.Next()) {
    const ModListTableRow& row = modListTable_.Current();
    onRow(row, StepRow(row));
  }
}

// The whole program: returns the exit code. Failures outside the guarded
// steps leave as exceptions for the caller to report.
int RunKestrel(int argc, const char* const* argv, Console& console);

}  // namespace kestrel
