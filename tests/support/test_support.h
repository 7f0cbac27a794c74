#pragma once
// Helpers shared by the tests: scratch folders that clean up after
// themselves, whole-file reads and writes, and running the built binary.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output, byte for byte
  std::string err;
};

// Runs the program with the given arguments in workDir.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir);
// Runs the built kestrel binary.
RunResult RunKestrel(const std::vector<std::string>& args, const std::filesystem::path& workDir);

// Joins lines with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines);

// Deterministic pseudo-random bytes.
std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed);

}  // namespace kestrel::testing
