#!/bin/sh
# Installs what is needed, then builds and runs every test: the normal build, then the
# AddressSanitizer + UBSan build and the ThreadSanitizer build. Exits non-zero on any failure.
# VL_TEST_PRESETS="default" narrows the run.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
for preset in ${VL_TEST_PRESETS:-default asan tsan}; do
    echo "== $preset: build"
    ./scripts/build.sh "$preset"
    echo "== $preset: test"
    ctest --preset "$preset"
done
echo "== all tests passed"
