#pragma once
// The patch run: banner, mod list, the sorted walk over its rows with the
// switch between game archives, and the injection of each texture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // but no texture is written. Each row still gets the line a real run would
  // print; a texture that already holds the replacement's bytes gets the
  // success line with kAlreadyInstalledNote after it.
  bool write = true;
};

inline constexpr std::string_view kAlreadyInstalledNote = " (already installed)";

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

  // Why the last LoadModList failed: the message of its failure.
  const std::string& LoadFailure() const { return loadFailure_; }
  // After a dry-run row that would be injected: the bytes of the game file
  // that the replacement would overwrite.
  const std::vector<uint8_t>& CurrentTextureBytes() const { return currentTexture_; }

 private:
  InjectOutcome StepRow(const ModListTableRow& row);
  InjectOutcome DryInject(int32_t fpos, int32_t expectedSize,
                          const std::vector<uint8_t>& replacement, const std::string& injecting);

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

  std::string loadFailure_;
  std::vector<uint8_t> currentTexture_;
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
