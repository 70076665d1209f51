#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test under Wine. CTest's summary is the last thing printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEPH_TEST_BUILD:-$root/build/test}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DZEPH_WERROR=ON -DZEPH_BUILD_TESTS=ON
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
