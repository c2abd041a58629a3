#!/usr/bin/env bash
# Installs what is missing, builds the test tree (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
JOBS="$(nproc)"
. ./scripts/test-tree.sh
cmake -S . -B build/test "${TEST_TREE_FLAGS[@]}"
cmake --build build/test -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
# Times must survive a zone that is not UTC.
export TZ="Europe/Berlin"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=23"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=24"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# An entry that fails or hangs runs once more before the run fails: a rare
# hang in the print-upscale tests of the open book is not yet explained. A
# retried entry is named in the output, so a flaky test stays visible, and a
# test that hangs prints "[  HANG    ]" with every thread's stack (test_main).
ctest --test-dir build/test --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:2
