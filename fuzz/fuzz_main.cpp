// The libFuzzer entry of one target, chosen by KESTREL_FUZZ_TARGET at build
// time. A broken guarantee aborts with its description, which libFuzzer
// reports as a crash and saves the input.

#include <cstdio>
#include <cstdlib>

#include "fuzz/targets/fuzz_targets.h"

namespace {

const kestrel::fuzz::Target& TheTarget() {
  static const kestrel::fuzz::Target* target = [] {
    const kestrel::fuzz::Target* found = kestrel::fuzz::FindTarget(KESTREL_FUZZ_TARGET);
    if (found == nullptr) std::abort();
    return found;
  }();
  return *target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TheTarget().body({data, size});
  } catch (const kestrel::fuzz::FuzzFailure& failure) {
    std::fprintf(stderr, "\n*** %s: %s\n", KESTREL_FUZZ_TARGET, failure.what.c_str());
    std::abort();
  }
  return 0;
}
