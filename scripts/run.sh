#!/usr/bin/env bash
# run.sh [GAME_FILES] [-- CMAKE_OPTIONS...]: builds the programs and starts the
# game under Wine with the player's own game_files folder (default: game_files
# at the top of the clone; zeph_import makes it from a disc image). Options
# after "--" go to CMake as they are (for example -DZEPH_TITLE_SHA256=...);
# CMake keeps them in the build folder's cache for later runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game_arg=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  game_arg="$1"
  shift
fi
if [ $# -gt 0 ]; then
  if [ "$1" != "--" ]; then
    echo "usage: run.sh [GAME_FILES] [-- CMAKE_OPTIONS...]" >&2
    exit 2
  fi
  shift
fi
game="$(realpath -m "${game_arg:-$root/game_files}")"
build="${ZEPH_RUN_BUILD:-$root/build/release}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DZEPH_BUILD_TESTS=OFF "$@"
bin="$build/bin"
rm -f "$bin/game_files"
[ -d "$game" ] && ln -s "$game" "$bin/game_files"
export WINEPREFIX="${WINEPREFIX:-$build/wine-prefix}" WINEDEBUG="${WINEDEBUG:--all}"
# The full HLSL compiler that the build put beside the program.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}d3dcompiler_47=n;w10d3d=n"
cd "$bin"
exec wine ./zeph_recomp.exe
