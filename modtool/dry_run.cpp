/*
 * Runs a mod's patch walk without writing anything and sorts each row's outcome into patch, skip
 * or fail; the counts feed the check summary line. CollectBackup runs the same walk with a silent
 * console. For every row that would be patched, it keeps the texture's current bytes as a
 * replacement, and those replacements become an undo mod.
 */
#include "modtool/dry_run.h"

#include <exception>
#include <ostream>

#include "modtool/errors.h"
#include "platform/file_stream.h"
#include "platform/program.h"

namespace kestrel::modtool {

RowVerdict VerdictOf(InjectOutcome outcome) {
  switch (outcome) {
    case InjectOutcome::Injected:
    case InjectOutcome::WouldInject:
    // An already installed texture counts as patched and is also counted on its own.
    case InjectOutcome::AlreadyInstalled: return RowVerdict::Patch;
    case InjectOutcome::WriteFailed: return RowVerdict::Fail;
    case InjectOutcome::Skipped:
    case InjectOutcome::NotFound:
    case InjectOutcome::HeaderCutShort:
    case InjectOutcome::NamesDiffer:
    case InjectOutcome::CompressionError:
    case InjectOutcome::SizesDiffer: return RowVerdict::Skip;
  }
  // Reached only for a value outside the listed enumerators.
  return RowVerdict::Skip;
}

std::string SummaryLine(const CheckCounts& counts) {
  std::string line = "Summary: " + std::to_string(counts.patch) + " would be patched";
  if (counts.alreadyInstalled > 0) {
    line += " (" + std::to_string(counts.alreadyInstalled) + " already installed)";
  }
  return line + ", " + std::to_string(counts.skip) + " skipped, " + std::to_string(counts.fail) +
         " failed";
}

CheckCounts DryRun(const std::string& modFile, Console& console, const PatchableRow& onPatch) {
  // A missing mod file is the user's mistake, not an outcome of the mod.
  try {
    // The probe is closed at once; it only turns a failure to open the file into EToolFailure.
    FileStream probe(modFile, FileMode::ReadAlone);
  } catch (const std::exception& failure) {
    throw EToolFailure(failure.what());
  }
  // With write false, the walk works out each outcome but changes no file.
  PatchRun run(console, {.write = false});
  if (!run.LoadModList(modFile)) {
    throw EToolFailure(modFile + ": the mod list cannot be read: " + run.LoadFailure());
  }
  CheckCounts counts;
  try {
    run.Walk([&](const ModListTableRow& row, InjectOutcome outcome) {
      switch (VerdictOf(outcome)) {
        case RowVerdict::Patch:
          ++counts.patch;
          if (outcome == InjectOutcome::AlreadyInstalled) ++counts.alreadyInstalled;
          // The current texture bytes are taken from the run during this row's callback; onPatch
          // is optional.
          if (onPatch) onPatch(row, run.CurrentTextureBytes());
          break;
        case RowVerdict::Skip: ++counts.skip; break;
        case RowVerdict::Fail: ++counts.fail; break;
      }
    });
  } catch (const std::exception& failure) {
    // kestrel reports this on its console and stops with exit code 1.
    console.WriteLine(DescribeFailure(failure));
    // Rows counted before the failure are discarded together with the counts.
    throw EToolFailure(std::string("kestrel would stop here: ") + failure.what());
  }
  return counts;
}

Backup CollectBackup(const std::string& modFile) {
  // A stream with no buffer drops everything written to it, so the walk prints nothing.
  std::ostream discard(nullptr);
  Console quiet(discard);
  Backup backup;
  backup.counts = DryRun(modFile, quiet, [&](const ModListTableRow& row,
                                             const std::vector<uint8_t>& current) {
    Replacement r;
    // A backed-up row takes ImageName plus ".raw" as its image file name.
    r.row = {row.IMGName, row.TXDname, row.ImageName, row.ImageName + ".raw", row.Bits};
    r.image = current;
    r.origin = row.TXDname + "/" + row.ImageName;
    backup.replacements.push_back(std::move(r));
  });
  return backup;
}

}  // namespace kestrel::modtool
