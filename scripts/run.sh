#!/usr/bin/env bash
# run.sh [GAME_FILES]: builds the programs and starts the game under Wine with
# the player's own game_files folder (default: game_files at the top of the
# clone; zeph_import makes it from a disc image).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="$(realpath -m "${1:-$root/game_files}")"
build="${ZEPH_RUN_BUILD:-$root/build/release}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DZEPH_BUILD_TESTS=OFF
bin="$build/bin"
rm -f "$bin/game_files"
[ -d "$game" ] && ln -s "$game" "$bin/game_files"
export WINEPREFIX="${WINEPREFIX:-$build/wine-prefix}" WINEDEBUG="${WINEDEBUG:--all}"
cd "$bin"
exec wine ./zeph_recomp.exe
