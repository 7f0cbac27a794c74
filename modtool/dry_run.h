#pragma once
// kestrel's own run over a mod with writing switched off: what `check`
// reports and what `backup` saves.

#include <functional>
#include <string>
#include <vector>

#include "driver/patch_run.h"
#include "modtool/pack.h"
#include "platform/console.h"

namespace kestrel::modtool {

// How a row ends, in the words of kestrel's lines: a "Check OK" line that
// ends in " - OK!" is a patch, one that ends in " - Error! " a failure, and
// every "--> Skipping" line a skip.
enum class RowVerdict { Patch, Skip, Fail };
RowVerdict VerdictOf(InjectOutcome outcome);

struct CheckCounts {
  int patch = 0;
  int alreadyInstalled = 0;  // counted in patch as well
  int skip = 0;
  int fail = 0;
};

// "Summary: 3 would be patched (1 already installed), 1 skipped, 0 failed"
std::string SummaryLine(const CheckCounts& counts);

// Walks the mod as kestrel would, printing kestrel's lines (no banner) to
// console, and calls onPatch for every row that would be patched with the
// bytes it would overwrite. Raises EToolFailure when the mod list cannot be
// read, and when kestrel would stop (after the line kestrel would print).
using PatchableRow =
    std::function<void(const ModListTableRow& row, const std::vector<uint8_t>& current)>;
CheckCounts DryRun(const std::string& modFile, Console& console, const PatchableRow& onPatch = {});

// The undo of a mod: for each row that would be patched, the texture's
// current bytes under the same archive, dictionary and texture names.
struct Backup {
  std::vector<Replacement> replacements;
  CheckCounts counts;
};
Backup CollectBackup(const std::string& modFile);

}  // namespace kestrel::modtool
