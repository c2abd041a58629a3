#!/usr/bin/env bash
# The contact sheet: every screen and dialog the journeys reach, taken from
# the real window on an X display (Xvfb with a window manager, so the window
# is maximized and dialogs sit where a desktop puts them), as PNGs in one
# folder with an index page.
#   scripts/screens.sh [output folder] [width]x[height]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$(realpath -m "${1:-build/screens}")"
SIZE="${2:-1600x1000}"
BUILD=build/test
./scripts/install-deps.sh
. ./scripts/test-tree.sh
cmake -S . -B "$BUILD" "${TEST_TREE_FLAGS[@]}"
cmake --build "$BUILD" -j "$(nproc)" --target test_journeys
rm -rf "$OUT"
mkdir -p "$OUT"
export TZ="Europe/Berlin" ASAN_OPTIONS="detect_leaks=0" QT_QPA_PLATFORM=xcb BILVARO_JOURNEY_SHOTS="$OUT"
xvfb-run -a -s "-screen 0 ${SIZE}x24" bash -c 'openbox >/dev/null 2>&1 & sleep 1; "$1" --gtest_brief=1' _ "$BUILD/tests/test_journeys" \
  || echo "screens: some journeys failed; their pictures up to the failure are kept" >&2
python3 - "$OUT" "$SIZE" <<'PY'
import html, os, sys
out, size = sys.argv[1], sys.argv[2]
shots = sorted(f for f in os.listdir(out) if f.endswith(".png"))
rows = "\n".join(
    f'<figure><a href="{html.escape(f)}"><img src="{html.escape(f)}" loading="lazy"></a>'
    f'<figcaption>{html.escape(f[:-4])}</figcaption></figure>' for f in shots)
with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as page:
    page.write(f"""<!doctype html><meta charset="utf-8"><title>Bilvaro – Bildschirme {size}</title>
<style>body{{font-family:sans-serif;margin:16px}}figure{{display:inline-block;margin:8px;width:420px}}
img{{width:100%;border:1px solid #ccc}}figcaption{{font-size:13px}}</style>
<h1>Bilvaro – Bildschirme ({size}, {len(shots)} Bilder)</h1>
{rows}
""")
print(f"screens: {len(shots)} pictures in {out}/index.html")
PY
