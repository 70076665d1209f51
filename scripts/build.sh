#!/usr/bin/env bash
# build.sh BUILD_DIR [cmake options...]: configures and builds the Windows programs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build folder}"
shift
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-clang.cmake" "$@"
cmake --build "$build" -j "$(nproc)"
