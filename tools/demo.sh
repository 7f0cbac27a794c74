#!/usr/bin/env bash
# Builds Kestrel, writes a small demo game folder with a demo mod, and
# patches a scratch copy of it. Pass a method (non, rle, lzh, lh5) to pack
# the demo mod with it; the default is rle.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target kestrel kestrel-demo > /dev/null

demo="$(pwd)/demo-run"
rm -rf "$demo"
build/bin/kestrel-demo "$demo" "${1:-rle}"
echo "Demo game folder: $demo"
cd "$demo"
sha1sum models/gta3.img txd/menu.txd > before.sha1
set +e
../build/bin/kestrel Demo.GTA3_Mod
status=$?
set -e
changed=$(sha1sum -c before.sha1 2>/dev/null | sed -n 's/: FAILED$//p' | tr '\n' ' ' || true)
echo "kestrel exited with code $status; game files changed: ${changed:-none}"
exit $status
