// What creating a file means on every system: which targets are refused
// before anything is written.

#include "modtool/new_file.h"

#include <system_error>

#include "modtool/errors.h"

namespace kestrel::modtool {

namespace fs = std::filesystem;

void FailTargetExists(const fs::path& target) {
  throw EToolFailure(target.string() + " already exists (use --force to replace it)");
}

void CheckNewFileTarget(const fs::path& target, bool overwrite) {
  std::error_code ec;
  // A link counts as there, wherever it points: it is not followed.
  if (!overwrite && fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    FailTargetExists(target);
  }
  if (fs::is_directory(target, ec)) {
    throw EToolFailure("cannot write " + target.string() + ": it is a folder");
  }
}

}  // namespace kestrel::modtool
