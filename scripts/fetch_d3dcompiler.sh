#!/usr/bin/env bash
# fetch_d3dcompiler.sh DIR: puts a full HLSL compiler for Wine into DIR.
# Wine 8's own d3dcompiler_47.dll compiles only a small part of HLSL. Debian
# 13's libwine package carries a newer d3dcompiler_47.dll and the wined3d.dll
# it takes its compiler from. The package is fetched with apt-get download
# through a private apt configuration (apt checks it against the suite's
# signed index; nothing is installed on the system), and the two DLLs are
# prepared so that Wine 8 loads them as native DLLs beside a program while
# Direct3D keeps Wine's own wined3d.dll:
#   - d3dcompiler_47.dll imports "w10d3d.dll" instead of "wined3d.dll";
#   - the newer wined3d.dll is stored as w10d3d.dll;
#   - both lose the "Wine builtin DLL" marker that makes Wine load its own.
# Run with WINEDLLOVERRIDES containing "d3dcompiler_47=n;w10d3d=n".
# Does nothing when DIR already holds both files. Tries the download twice and
# fails loudly when it cannot get the compiler.
set -euo pipefail
out="${1:?output folder}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[ -s "$out/d3dcompiler_47.dll" ] && [ -s "$out/w10d3d.dll" ] && exit 0

suite="${ZEPH_D3DCOMPILER_SUITE:-trixie}"
mirror="${ZEPH_D3DCOMPILER_MIRROR:-http://deb.debian.org/debian}"
work="$out/apt"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/pkg" "$work/x"
: >"$work/status" # the system's installed packages play no part
echo "deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
  >"$work/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$work/lists" -o "Dir::State::status=$work/status" -o "Dir::Cache=$work/cache"
          -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
          -o APT::Architecture=amd64 -o Debug::NoLocking=1 -o APT::Sandbox::User=root -qq)

fetch() {
  apt-get "${apt_opts[@]}" update &&
    (cd "$work/pkg" && rm -f ./*.deb && apt-get "${apt_opts[@]}" download "libwine:amd64")
}
if ! fetch; then
  echo "fetch_d3dcompiler: download failed, trying once more" >&2
  sleep 5
  fetch || { echo "fetch_d3dcompiler: ERROR: could not download libwine from $mirror $suite" >&2; exit 1; }
fi

deb="$(ls "$work"/pkg/libwine_*.deb)"
dpkg-deb -x "$deb" "$work/x"
src="$work/x/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
for f in d3dcompiler_47.dll wined3d.dll; do
  [ -s "$src/$f" ] || { echo "fetch_d3dcompiler: ERROR: $f missing from $(basename "$deb")" >&2; exit 1; }
done

python3 - "$src" "$out" <<'PY'
import sys
src, out = sys.argv[1], sys.argv[2]
marker = b"Wine builtin DLL"
def unmark(data, name):
    if data.count(marker) != 1:
        sys.exit(f"fetch_d3dcompiler: ERROR: {name}: builtin marker not found once")
    return data.replace(marker, b"Native PE DLL...")
comp = unmark(open(f"{src}/d3dcompiler_47.dll", "rb").read(), "d3dcompiler_47.dll")
old, new = b"wined3d.dll\0", b"w10d3d.dll\0\0"
if comp.count(old) != 1:
    sys.exit("fetch_d3dcompiler: ERROR: d3dcompiler_47.dll: wined3d.dll import not found once")
comp = comp.replace(old, new)
core = unmark(open(f"{src}/wined3d.dll", "rb").read(), "wined3d.dll")
open(f"{out}/w10d3d.dll.tmp", "wb").write(core)
open(f"{out}/d3dcompiler_47.dll.tmp", "wb").write(comp)
PY
mv "$out/w10d3d.dll.tmp" "$out/w10d3d.dll"
mv "$out/d3dcompiler_47.dll.tmp" "$out/d3dcompiler_47.dll"
echo "fetch_d3dcompiler: $(basename "$deb") -> $out"
rm -rf "$work"
