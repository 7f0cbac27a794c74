/*
 * Implements the shared test helpers: scratch folders made by mkdtemp and removed recursively when
 * they go out of scope, whole-file byte reads and writes, and running a program in a forked child.
 * The child's standard output and error go to files in a private scratch folder, which are read
 * back once the child has ended. When KESTREL_WINDOWS_BUILD is set and not empty, the kestrel
 * under test and every program are started through /usr/bin/wine. In that mode, holding a file is
 * handed to a Windows helper program that talks back through ".held" and ".release" marker files.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kestrel::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern buffer itself becomes the new
  // folder's path.
  std::string pattern = (fs::temp_directory_path() / "kestrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind silently.
  fs::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // Missing parent folders are created first, so callers can write nested paths such as
  // models/gta3.dir straight away.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// Unlike ReadFileBytes, a file that cannot be opened gives an empty string instead of an
// exception.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

bool TestingWindowsBuild() {
  const char* folder = std::getenv("KESTREL_WINDOWS_BUILD");
  // A variable that is set but empty counts as unset.
  return folder != nullptr && *folder != '\0';
}

fs::path KestrelUnderTest() {
  if (TestingWindowsBuild()) return fs::path(std::getenv("KESTREL_WINDOWS_BUILD")) / "kestrel.exe";
  return fs::absolute(KESTREL_BINARY).lexically_normal();
}

namespace {

std::vector<std::string> CommandFor(const std::string& program) {
  // The size > 4 test keeps a program named just ".exe" native unless the whole suite is testing
  // the Windows build.
  const bool windows = TestingWindowsBuild() ||
                       (program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0);
  if (windows) return {"/usr/bin/wine", program};
  return {program};
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& workDir) {
  std::vector<std::string> command = CommandFor(program);
  command.insert(command.end(), args.begin(), args.end());
  // The capture files sit in their own scratch folder, which is removed when this function
  // returns, after both files have been read.
  ScratchDir capture;
  const fs::path outPath = capture / "stdout";
  const fs::path errPath = capture / "stderr";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Every setup failure in the child exits with 127, as a failed execv does, so the parent sees
    // an exit code and never an exception.
    if (::chdir(workDir.c_str()) != 0) ::_exit(127);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard input is /dev/null, so a program that reads input gets end of file instead of
    // waiting.
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // waitpid is retried until it succeeds, so an interrupted wait is not taken as the end of the
  // child.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  RunResult result;
  // A child killed by a signal reports 128 plus the signal number, as a shell does: SIGKILL (9)
  // gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  return result;
}

RunResult RunKestrel(const std::vector<std::string>& args, const fs::path& workDir) {
  return RunProgram(KestrelUnderTest().string(), args, workDir);
}

HeldFile::HeldFile(const fs::path& path, Share share) {
  if (!TestingWindowsBuild()) {
    fd_ = ::open(path.c_str(), O_RDONLY);
    // LOCK_NB makes a lock already taken elsewhere fail at once instead of waiting; Readers takes
    // a shared lock and Nobody an exclusive one.
    if (fd_ < 0 || ::flock(fd_, (share == Share::Readers ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      throw std::runtime_error("cannot hold " + path.string());
    }
    return;
  }
  // Wine keeps share modes to itself: only a Windows program can hold a
  // file against another one.
  const fs::path ready = path.string() + ".held";
  // The helper is given both marker names: it creates the ready file once it holds the file, and
  // lets go when the release file appears.
  release_ = path.string() + ".release";
  const std::string holder =
      (fs::path(std::getenv("KESTREL_WINDOWS_BUILD")) / "kestrel-holdfile.exe").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl("/usr/bin/wine", "/usr/bin/wine", holder.c_str(), path.c_str(),
            share == Share::Readers ? "shared" : "alone", ready.c_str(), release_.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Polls every 50 ms for at most 600 tries, about 30 seconds, until the helper has created the
  // ready marker.
  for (int i = 0; i < 600 && !fs::exists(ready); ++i) ::usleep(50000);
  if (!fs::exists(ready)) throw std::runtime_error("holder did not start for " + path.string());
  fs::remove(ready);
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
  if (pid_ > 0) {
    // Creating the release file tells the helper to let go, and waiting for its process makes sure
    // the file is free before the destructor returns.
    std::ofstream(release_).put('x');
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::error_code ignored;
    fs::remove(release_, ignored);
  }
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, the last one included, gets CR LF: {"a","b"} gives "a\r\nb\r\n", and an empty list
  // gives "".
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(count);
  // Each byte is the low 8 bits of one 32-bit mt19937 output, so a given seed always yields the
  // same bytes.
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

}  // namespace kestrel::testing
