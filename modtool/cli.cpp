/*
 * Parses the kestrel-mod command line with CLI11 into one shared Options record, then calls the
 * chosen subcommand's handler, which returns the exit code. Parse errors give exit code 2 and
 * point to the matching help text. An EUsageError from a handler is reported the same way; any
 * other exception gives code 1. Commands that create a file refuse a taken output name before any
 * work and write through WriteNewFile, which honours --force.
 */
#include "modtool/cli.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "modtool/dry_run.h"
#include "modtool/errors.h"
#include "modtool/inspect.h"
#include "modtool/new_file.h"
#include "modtool/pack.h"
#include "modtool/text_table.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrel::modtool {
namespace {

namespace fs = std::filesystem;

// Used as the program name in every message and help text, whatever argv[0] holds.
constexpr const char* kProgram = "kestrel-mod";

// One record for all subcommands; each fills only the fields its options bind, and the rest stay
// empty.
struct Options {
  std::string mod;
  std::string file;
  std::string entry;
  std::string output;
  bool force = false;
  // One name per --method value after comma splitting; an empty list is passed on to PackMod as it
  // is.
  std::vector<std::string> methods;
  std::vector<std::string> manifests;
  std::string fromTxd;
  std::string archive;
  std::string dictionary;
  std::string topic;
};

// Converts in order and keeps duplicates; what happens to an unknown name is up to ParseMethod.
std::vector<uint8_t> ParseMethods(const std::vector<std::string>& names) {
  std::vector<uint8_t> methods;
  for (const std::string& name : names) methods.push_back(ParseMethod(name));
  return methods;
}

// Fails early, before any work, when the output is taken; the write itself
// checks again.
void RefuseExisting(const std::string& output, bool force) {
  std::error_code ec;
  // symlink_status counts a dangling link as existing. It reports any other error as a type other
  // than not_found, so such an output is refused too.
  if (!force && fs::symlink_status(output, ec).type() != fs::file_type::not_found) {
    throw EToolFailure(output + " already exists (use --force to replace it)");
  }
}

void PrintPacked(const PackedMod& packed, const std::string& output, std::ostream& out) {
  using Align = TextTable::Align;
  // The two size columns are right-aligned so the numbers line up.
  TextTable table({{"Entry"}, {"Method"}, {"Expanded", Align::Right}, {"Stored", Align::Right}});
  for (const PackedEntry& e : packed.entries) {
    // e.method indexes kMethodIds, so it must be a MethodIndex value.
    table.Add({e.name, std::string(kMethodIds[e.method]), std::to_string(e.expandedSize),
               std::to_string(e.storedSize)});
  }
  table.Print(out);
  out << "Wrote " << output << ": " << Counted(packed.entries.size(), "entry", "entries") << ", "
      << packed.bytes.size() << " bytes\n";
}

// Skipped or failed rows still give success; only an exception from DryRun makes the exit code
// nonzero.
int Check(const Options& o, std::ostream& out) {
  Console console(out);
  const CheckCounts counts = DryRun(o.mod, console);
  console.WriteLine(SummaryLine(counts));
  return kExitSuccess;
}

int List(const Options& o, std::ostream& out, std::ostream& err) {
  if (IsModFile(o.file)) {
    const int problems = ListMod(o.file, out);
    if (problems == 0) return kExitSuccess;
    // With 3 problems the message reads "3 entries do not read back".
    err << kProgram << " list: " << o.file << ": "
        << (problems == 1 ? "1 entry does" : std::to_string(problems) + " entries do")
        << " not read back\n";
    return kExitFailure;
  }
  // A file that IsModFile does not accept is judged by its extension, with letter case ignored.
  const std::string lowered = AsciiLower(o.file);
  const auto endsWith = [&](const char* suffix) { return lowered.ends_with(suffix); };
  if (endsWith(".img")) {
    // An .img file is treated as a usage error, and the message points to its .dir file instead.
    throw EUsageError("name the directory file (.dir) of " + o.file + ", not the .img");
  }
  if (!endsWith(".dir") && !endsWith(".txd")) {
    throw EToolFailure(o.file + " is neither a mod file nor a game archive (.dir or .txd)");
  }
  ListGameArchive(o.file, out);
  return kExitSuccess;
}

int Extract(const Options& o, std::ostream& out) {
  // The output is checked before the entry is expanded, so a taken name costs no work.
  if (!o.output.empty()) RefuseExisting(o.output, o.force);
  const std::vector<uint8_t> bytes = ExtractEntry(o.mod, o.entry);
  if (o.output.empty()) {
    // The entry's raw bytes go to out unchanged; a failed write shows only after the flush.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw EToolFailure("cannot write to standard output");
  } else {
    WriteNewFile(o.output, bytes, o.force);
  }
  return kExitSuccess;
}

int Pack(const Options& o, std::ostream& out) {
  // Methods are parsed first, so a bad --method is reported before "nothing to pack" or a taken
  // output.
  const std::vector<uint8_t> methods = ParseMethods(o.methods);
  if (o.manifests.empty() && o.fromTxd.empty()) {
    throw EUsageError("nothing to pack: give a manifest or --from-txd");
  }
  RefuseExisting(o.output, o.force);
  std::vector<Replacement> replacements;
  for (const std::string& manifest : o.manifests) {
    // Manifest rows come first, in the order the manifests are given, then the dictionary's
    // textures.
    for (Replacement& r : ReadManifest(manifest)) replacements.push_back(std::move(r));
  }
  if (!o.fromTxd.empty()) {
    for (Replacement& r : ReadDictionary(o.fromTxd, o.archive, o.dictionary)) {
      replacements.push_back(std::move(r));
    }
  }
  if (replacements.empty()) throw EToolFailure("the manifests list no textures");
  // Every replacement is checked before packing starts, so one bad row stops the run before
  // anything is written.
  for (const Replacement& r : replacements) CheckReplacement(r);
  const PackedMod packed = PackMod(std::move(replacements), methods);
  // WriteNewFile checks the output again, because a file may have appeared since RefuseExisting.
  WriteNewFile(o.output, packed.bytes, o.force);
  PrintPacked(packed, o.output, out);
  return kExitSuccess;
}

int BackUp(const Options& o, std::ostream& out, std::ostream& err) {
  const std::vector<uint8_t> methods = ParseMethods(o.methods);
  RefuseExisting(o.output, o.force);
  Backup backup = CollectBackup(o.mod);
  const CheckCounts counts = backup.counts;
  const PackedMod packed = PackMod(std::move(backup.replacements), methods);
  WriteNewFile(o.output, packed.bytes, o.force);
  // counts.patch is the number of textures backed up, one replacement per row that would be
  // patched.
  out << "Wrote " << o.output << ": " << Counted(counts.patch, "texture", "textures")
      << " backed up; " << Counted(counts.skip, "row", "rows") << " skipped, " << counts.fail
      << " failed\n";
  // Such rows are still backed up, so for them the undo mod holds the mod's own texture.
  if (counts.alreadyInstalled > 0) {
    err << kProgram << " backup: note: " << counts.alreadyInstalled
        << " of the textures already hold the mod's bytes; their backup is the mod's own\n";
  }
  return kExitSuccess;
}

// The same texts as --help gives.
int Help(const CLI::App& app, const std::string& topic, std::ostream& out) {
  if (topic.empty()) {
    // app.help() would show the help of the subcommand just parsed: this one.
    out << app.get_formatter()->make_help(&app, kProgram, CLI::AppFormatMode::Normal);
    return kExitSuccess;
  }
  // check_name accepts the same spellings as the command line does.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->check_name(topic)) {
      out << sub->help(kProgram);
      return kExitSuccess;
    }
  }
  throw EUsageError("unknown subcommand \"" + topic + "\"");
}

}  // namespace

int RunModTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Checks, lists, extracts, packs and backs up GTA3 texture mods for kestrel.",
               kProgram};
  // --version surfaces as a ParseError with exit code 0, which the catch below turns into success.
  app.set_version_flag("--version", std::string(kProgram) + " " + KESTREL_MOD_VERSION);
  // Exactly one subcommand is required, so front() below always has an element after a successful
  // parse.
  app.require_subcommand(1);
  Options o;

  CLI::App* check = app.add_subcommand(
      "check", "Dry run: prints for every row what kestrel would print, writes nothing");
  check->add_option("MOD", o.mod, "The mod file (Name.GTA3_Mod)")->required();

  CLI::App* list = app.add_subcommand(
      "list", "Lists a mod file's entries and mod list, or a game archive's textures");
  list->add_option("FILE", o.file, "A mod file, a directory file (.dir) or a dictionary (.txd)")
      ->required();

  CLI::App* extract = app.add_subcommand("extract", "Expands one entry of a mod file");
  extract->add_option("MOD", o.mod, "The mod file")->required();
  extract->add_option("ENTRY", o.entry, "The entry's name (letter case ignored)")->required();
  extract->add_option("-o,--output", o.output, "Write to this file instead of standard output");
  extract->add_flag("--force", o.force, "Replace the output file if it exists");

  CLI::App* pack = app.add_subcommand("pack", "Builds a mod file from replacement textures");
  pack->add_option("-o,--output", o.output, "The mod file to create")->required();
  pack->add_option("MANIFEST", o.manifests,
                   "Tab-separated lines: IMGName, TXDname, ImageName, texture image, Bits");
  CLI::Option* fromTxd = pack->add_option(
      "--from-txd", o.fromTxd, "Take every texture of this edited dictionary as a replacement");
  CLI::Option* archive =
      pack->add_option("--archive", o.archive, "With --from-txd: the game archive (IMGName)");
  CLI::Option* dictionary = pack->add_option(
      "--dictionary", o.dictionary, "With --from-txd: the dictionary in it (TXDname)");
  // The links work both ways: --from-txd needs both other options, and each of them needs
  // --from-txd.
  fromTxd->needs(archive)->needs(dictionary);
  archive->needs(fromTxd);
  dictionary->needs(fromTxd);

  CLI::App* backup = app.add_subcommand(
      "backup", "Packs the textures a mod would replace, as they are now, into an undo mod");
  backup->add_option("MOD", o.mod, "The mod file")->required();
  backup->add_option("-o,--output", o.output, "The undo mod file to create")->required();

  // pack and backup get the same --method and --force options, bound to the same fields.
  for (CLI::App* packing : {pack, backup}) {
    packing
        ->add_option("--method", o.methods,
                     "non, rle, lzh or lh5; repeat or separate by commas to let each entry take "
                     "the smallest of several (default: all four)")
        ->delimiter(',')
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    packing->add_flag("--force", o.force, "Replace the output file if it exists");
  }

  CLI::App* help = app.add_subcommand("help", "Shows the help of a subcommand");
  help->add_option("SUBCOMMAND", o.topic, "The subcommand");

  const std::string program = kProgram;
  std::string where = program;
  try {
    // An unknown word in the subcommand's place is named as such, not as an
    // unexpected argument.
    if (argc > 1 && argv[1][0] != '-') {
      bool known = false;
      for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->check_name(argv[1]);
      // The code 2 is nonzero, so the catch reports this as a usage error.
      if (!known) throw CLI::ParseError(std::string("unknown subcommand \"") + argv[1] + "\"", 2);
    }
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Exit code 0 means --help or --version: CLI11 prints the text and the program succeeds.
    if (e.get_exit_code() == 0) {
      app.exit(e, out, err);
      return kExitSuccess;
    }
    // get_subcommands() lists the subcommands parsed so far, so "pack" yields "kestrel-mod pack:
    // ... (see kestrel-mod help pack)".
    for (const CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
    err << where << ": " << e.what() << " (see " << program
        << (where == program ? " --help" : " help" + where.substr(program.size())) << ")\n";
    return kExitUsage;
  }

  CLI::App* chosen = app.get_subcommands().front();
  where += " " + chosen->get_name();
  try {
    if (chosen == help) return Help(app, o.topic, out);
    if (chosen == check) return Check(o, out);
    if (chosen == list) return List(o, out, err);
    if (chosen == extract) return Extract(o, out);
    if (chosen == pack) return Pack(o, out);
    // Every other subcommand has a branch above, so only backup reaches this line.
    return BackUp(o, out, err);
  } catch (const EUsageError& e) {
    err << where << ": " << e.what() << " (see " << program
        << (chosen == help ? std::string(" --help") : " help " + chosen->get_name()) << ")\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    err << where << ": " << e.what() << '\n';
    return kExitFailure;
  }
}

}  // namespace kestrel::modtool
