#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
# Usage: ./test.sh [extra cmake options...]   (BUILD_DIR selects the build folder, CTEST_ARGS
# adds options to ctest, such as -R PATTERN)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/ensure-packages.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
# shellcheck disable=SC2086 # CTEST_ARGS holds several words on purpose
ctest --output-on-failure -j "$JOBS" --timeout 600 ${CTEST_ARGS:-}
