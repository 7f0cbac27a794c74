#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer), writes their seed corpora and fuzzes each
# target for SECONDS (default 60), one after another. Fails if any target
# finds anything; the input is left in build-fuzz/findings/.
#
#   bash tools/run-fuzz.sh [SECONDS] [TARGET...]
#
# Each target's corpus grows in build-fuzz/corpus-work/<target>/ from one run
# to the next; the seeds are rewritten into build-fuzz/corpus/ at every build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(archive rle lzh lh5 lh5_table modlist index run roundtrip)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DKESTREL_FUZZ=ON \
  -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$(nproc 2>/dev/null || echo 2)" --target kestrel_fuzz

# The file-based targets make a scratch folder per input: keep them in memory.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Longest input per target: the whole-run seeds are a game folder and a mod.
declare -A max_len=([lh5_table]=600 [modlist]=4096 [run]=24576)

mkdir -p build-fuzz/findings
failed=()
for t in "${targets[@]}"; do
  work=build-fuzz/corpus-work/$t
  mkdir -p "$work"
  # Saved findings are replayed first, as extra corpus.
  extra=()
  [ -d "fuzz/regressions/$t" ] && extra+=("fuzz/regressions/$t")
  log=build-fuzz/fuzz_$t.log
  echo "== fuzz_$t: ${seconds}s"
  if build-fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
       -max_len="${max_len[$t]:-16384}" -print_final_stats=1 \
       -artifact_prefix="build-fuzz/findings/$t-" \
       "$work" "build-fuzz/corpus/$t" "${extra[@]}" >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" | sed 's/^/   /'
  else
    failed+=("$t")
    tail -n 40 "$log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "FUZZING FOUND PROBLEMS in: ${failed[*]} (inputs in build-fuzz/findings/, logs in build-fuzz/fuzz_<target>.log)"
  exit 1
fi
echo "Fuzzing found nothing."
