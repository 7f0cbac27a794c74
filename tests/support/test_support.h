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

// Runs the program with the given arguments in workDir. A Windows program
// (a name ending in .exe, or any program when the suite tests the Windows
// build) runs under Wine.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir);

// The kestrel under test: build/bin/kestrel, or kestrel.exe from the folder
// that KESTREL_WINDOWS_BUILD names, run by Wine.
bool TestingWindowsBuild();
std::filesystem::path KestrelUnderTest();
RunResult RunKestrel(const std::vector<std::string>& args, const std::filesystem::path& workDir);

// Holds a file open as another program would while it lives: sharing it
// with readers, or with nobody.
class HeldFile {
 public:
  enum class Share { Readers, Nobody };
  HeldFile(const std::filesystem::path& path, Share share);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int fd_ = -1;    // natively: a descriptor with a lock
  int pid_ = -1;   // under Wine: the holding program
  std::filesystem::path release_;
};

// Joins lines with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines);

// Deterministic pseudo-random bytes.
std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed);

}  // namespace kestrel::testing
