/*
 * Reads a named file whole into memory through a shared-read FileStream, refuses any file whose
 * size exceeds the signed 32-bit range, and rethrows each std::exception raised on the way as an
 * EToolFailure, with the context in front; for example, context "manifest" gives "manifest: Cannot
 * open file ...".
 */
#include "modtool/read_file.h"

#include <exception>
#include <limits>

#include "modtool/errors.h"
#include "platform/file_stream.h"

namespace kestrel::modtool {

std::vector<uint8_t> ReadWholeFile(const std::string& name, const std::string& context) {
  const std::string prefix = context.empty() ? "" : context + ": ";
  try {
    FileStream file(name, FileMode::ReadShared);
    const int64_t size = file.Size();
    // Every size and offset in these formats is a signed 32-bit value.
    if (size > std::numeric_limits<int32_t>::max()) {
      throw EToolFailure(name + " is 2 GiB or larger");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    // Read may return fewer bytes than Size reported, for example when the file shrank in between,
    // so the vector is cut to the count actually read.
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
  } catch (const std::exception& failure) {
    throw EToolFailure(prefix + failure.what());
  }
}

}  // namespace kestrel::modtool
