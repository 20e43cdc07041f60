#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts Tarnwell with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/ensure-packages.sh"
cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=OFF -DTW_BENCH=OFF >/dev/null
targets=(tarnwell)
compgen -G "$here/cli/*.cpp" >/dev/null && targets+=(twzip)
cmake --build "$here/build-release" -j "$(nproc)" --target "${targets[@]}"
exec "$here/build-release/bin/tarnwell" "$@"
