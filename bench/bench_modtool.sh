#!/usr/bin/env bash
# Where kestrel-mod stands: expanding an LH5 entry against Debian's lhasa and
# bsdtar expanding the very same stream inside a .lzh archive, and packing
# speed and size per method, all on one picture-like 32-bit texture.
#
#   bash bench/bench_modtool.sh [BUILD_DIR] [WIDTH] [RUNS]
#
# BUILD_DIR defaults to build (a Release build); WIDTH to 1024 (the texture
# is WIDTH x WIDTH, 4 bytes a pixel); RUNS to 5 (the best run counts).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
width=${2:-1024}
runs=${3:-5}

for tool in lhasa bsdtar; do
  command -v "$tool" >/dev/null || { echo "needs $tool (packages lhasa, libarchive-tools)" >&2; exit 1; }
done
cmake --build "$build" --target kestrel-mod kestrel-bench-data >/dev/null
mod_tool=$build/bin/kestrel-mod
data_tool=$build/bin/kestrel-bench-data

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$data_tool" texture big.raw big "$width" "$width"
printf 'models\\gta3.dir\tgeneric.txd\tbig\tbig.raw\t32\n' > list.tsv
size=$(stat -c %s big.raw)

# Milliseconds of the fastest of $runs runs of the command.
best_ms() {
  local best="" start end ms
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000 ))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "kestrel-mod bench: ${width}x${width} 32-bit texture, $size bytes, best of $runs runs"
echo

"$mod_tool" pack -o lh5.GTA3_Mod --method lh5 list.tsv >/dev/null
"$data_tool" lzh lh5.GTA3_Mod big.raw big.lzh
# All three must give back the texture before their times mean anything.
"$mod_tool" extract lh5.GTA3_Mod big.raw | cmp -s - big.raw || { echo "kestrel-mod extract differs" >&2; exit 1; }
lhasa -pq big.lzh | cmp -s - big.raw || { echo "lhasa output differs" >&2; exit 1; }
bsdtar -xOf big.lzh | cmp -s - big.raw || { echo "bsdtar output differs" >&2; exit 1; }

archive=$(stat -c %s big.lzh)
ours=$(best_ms "$mod_tool" extract lh5.GTA3_Mod big.raw)
lhasa_ms=$(best_ms lhasa -pq big.lzh)
bsdtar_ms=$(best_ms bsdtar -xOf big.lzh)
echo "Expanding one LH5 stream (.lzh archive: $archive bytes) to standard output:"
printf '  %-28s %8s ms\n' "kestrel-mod extract" "$ours" "lhasa -pq" "$lhasa_ms" "bsdtar -xOf" "$bsdtar_ms"
printf '  %-28s %8s\n' "kestrel-mod / lhasa" "$(ratio "$ours" "$lhasa_ms")" \
  "kestrel-mod / bsdtar" "$(ratio "$ours" "$bsdtar_ms")"
echo

echo "kestrel-mod pack (encodes, reads the mod back, writes it):"
printf '  %-8s %10s %10s %14s %8s\n' method ms MB/s "mod bytes" "of input"
for method in non rle lzh lh5 all; do
  args=(--method "$method")
  [[ $method == all ]] && args=()
  ms=$(best_ms "$mod_tool" pack --force -o packed.GTA3_Mod "${args[@]}" list.tsv)
  packed=$(stat -c %s packed.GTA3_Mod)
  printf '  %-8s %10s %10s %14s %8s\n' "$method" "$ms" \
    "$(awk -v b="$size" -v ms="$ms" 'BEGIN { printf "%.1f", b / 1e6 / (ms / 1000) }')" \
    "$packed" "$(ratio "$packed" "$size")"
done
