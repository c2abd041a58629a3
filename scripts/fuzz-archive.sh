#!/usr/bin/env bash
# Builds the archive-import fuzzer with clang/libFuzzer and runs it for a
# bounded time on a temporary images root.
#   scripts/fuzz-archive.sh [seconds]      (default 900)
# Environment: FUZZ_BUILD_DIR (default build/fuzz), FUZZ_JOBS (default 3).
set -euo pipefail

cd "$(dirname "$0")/.."
seconds="${1:-900}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"
jobs="${FUZZ_JOBS:-3}"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBILVARO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_archive_import

work="$(mktemp -d "${TMPDIR:-/tmp}/bilvaro-fuzz.XXXXXX")"
# Findings (crash inputs and the log that goes with them) are copied out of the
# temporary folder on every way out, before it is removed.
keep_findings() {
    if ls "$work/artifacts/"* >/dev/null 2>&1; then
        mkdir -p "$build/artifacts"
        cp "$work/artifacts/"* "$build/artifacts/"
        [ -f "$work/fuzz.log" ] && cp "$work/fuzz.log" "$build/artifacts/fuzz-$(date +%Y%m%d-%H%M%S).log"
        echo "Findings copied to $build/artifacts" >&2
    fi
    rm -rf "$work"
}
trap keep_findings EXIT
mkdir -p "$work/images" "$work/corpus" "$work/artifacts"
corpus="${FUZZ_CORPUS:-$work/corpus}"
mkdir -p "$corpus"

# Seeds: a book.json for each path, and a small real archive.
json='{"version":1,"project":{"title":"T","cover":"00_cover.png","coverTitleCell":7.9},"scenes":[{"title":"A","image":"szenen/seite_01.jpg","findX":1.5}],"characters":[{"name":"M","isProtagonist":true,"image":"refs/char_0"}],"places":[{"name":"W"}],"elements":[]}'
printf '\x00%s' "$json" >"$corpus/seed-json"
printf '\x02%s' "$json" >"$corpus/seed-zipped-json"
python3 - "$corpus/seed-zip" "$json" <<'PY'
import io, sys, zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("book.json", sys.argv[2])
    z.writestr("00_cover.png", b"\x89PNG")
    z.writestr("szenen/seite_01.jpg", b"\xff\xd8\xff")
    z.writestr("refs/char_0", b"x")
open(sys.argv[1], "wb").write(b"\x01" + buf.getvalue())
PY

# A finding ends the fuzzer with a failure status: read it from PIPESTATUS
# instead of letting errexit/pipefail end the script on the spot.
set +e
BILVARO_FUZZ_IMAGES_ROOT="$work/images" ASAN_OPTIONS="detect_leaks=0" \
    "$build/fuzz/fuzz_archive_import" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=262144 \
    -timeout=30 -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$corpus" 2>&1 | tee "$work/fuzz.log"
status=${PIPESTATUS[0]}
set -e
exit "$status"
