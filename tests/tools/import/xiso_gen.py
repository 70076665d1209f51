#!/usr/bin/env python3
"""Synthetic game sources for the import tool's tests.

Writes disc images in the console's disc file system and extracted game
folders. File data is sparse: only a short header (or, for the title image,
the fixture bytes) is written, so the full 251,873,736-byte set costs a few
megabytes on disk.

  xiso_gen.py digest    prints the SHA-256 of the fixture title image
"""
import hashlib
import os
import struct
import sys

SECTOR = 2048
MAGIC = b"MICROSOFT*XBOX*MEDIA"
PARTITION_OFFSETS = [0, 0x18300000, 0x0FD90000, 0x02080000]

_SHADERS_0 = [244, 244, 772, 292, 292, 804, 132, 132, 516, 132, 116, 500, 308, 820, 356, 868,
              196, 580, 180, 564, 724, 724, 1124, 788, 1188, 836, 772, 1204, 836, 1268]
_SHADERS_8 = [292, 292, 804, 340, 340, 836, 180, 180, 548, 164, 164, 532, 356, 852, 404, 900,
              244, 612, 228, 596, 772, 772, 1156, 836, 1220, 884, 820, 1220, 884, 1284]
_SHADERS_10 = [356, 708, 276, 180, 852]


def _shader_name(prefix, i):
    digit = "%x" % i
    if digit in ("a", "b"):          # only these two hex digits are capitals
        digit = digit.upper()
    return "media/Shaders/vs%s%s.xvu" % (prefix, digit.rjust(2, "0"))


MANIFEST = [
    ("default.xbe", 3346432),
    ("media/Fonts/Font.xpr", 36864),
    ("media/Fonts/arialuni.ttf", 23274572),
    ("media/Shaders/SBuffer.xpu", 244),
    ("media/Shaders/SBuffer.xvu", 260),
    ("media/Shaders/pointlight.xvu", 388),
    ("media/Shaders/pointlight_s.xvu", 548),
    ("media/Shaders/spotlight.xvu", 516),
    ("media/Shaders/spotlight_s.xvu", 628),
] + [(_shader_name("00", i), s) for i, s in enumerate(_SHADERS_0)] \
  + [(_shader_name("08", i), s) for i, s in enumerate(_SHADERS_8)] \
  + [("media/Shaders/vs100%d.xvu" % i, s) for i, s in enumerate(_SHADERS_10)] + [
    ("media/dspimage.bin", 18036),
    ("xbox/0FLIST.DIR", 44),
    ("xbox/AFS00.AFS", 51025920),
    ("xbox/AFS01.AFS", 31735808),
    ("xbox/AFS03.AFS", 579584),
    ("xbox/afs02.afs", 138080256),
    ("xbox/media/XBCharaSele.bin", 3730944),
    ("xbox/media/saveimage.xbx", 4096),
]
SIZES = dict(MANIFEST)
TOTAL = 251873736
assert len(MANIFEST) == 82 and sum(SIZES.values()) == TOTAL


def fixture_xbe(variant=0):
    """The synthetic title image; another variant has another digest."""
    size = SIZES["default.xbe"]
    block = hashlib.sha256(b"zeph_import fixture title image").digest() * 64
    data = bytearray((block * (size // len(block) + 1))[:size])
    data[0:4] = b"XBEH"
    data[-1] ^= variant
    return bytes(data)


def fixture_digest():
    return hashlib.sha256(fixture_xbe()).hexdigest()


def header(path):
    """Marks each file so a copy can be traced to its source."""
    return b"ZEPH " + path.encode() + b"\n"


def content(path, size, xbe_variant=0):
    if path.lower() == "default.xbe" and size == SIZES["default.xbe"]:
        return fixture_xbe(xbe_variant)
    return header(path)[:size]


class Entry:
    """A record of a directory. A file has size/data; a directory has
    children (a list of Entry) or raw bytes. sector/size override what the
    record points at; link='parent' points a directory at the directory that
    holds it."""

    def __init__(self, name, size=0, data=b"", children=None, raw=None, sector=None, length=None,
                 link=None):
        self.name = name.encode() if isinstance(name, str) else name
        self.size, self.data = size, data
        self.children, self.raw = children, raw
        self.sector, self.length, self.link = sector, length, link

    @property
    def is_dir(self):
        return self.children is not None or self.raw is not None or self.link is not None


def tree_from_paths(files, xbe_variant=0):
    """files: list of (image path, size). Builds the entry tree; the data of
    each file is the content of its manifest row (matched by case)."""
    root = []
    for path, size in files:
        parts = path.split("/")
        level = root
        for part in parts[:-1]:
            found = next((e for e in level if e.is_dir and e.name == part.encode()), None)
            if not found:
                found = Entry(part, children=[])
                level.append(found)
            level = found.children
        level.append(Entry(parts[-1], size=size, data=content(path, size, xbe_variant)))
    return root


def _record(left, right, sector, length, attributes, name):
    return struct.pack("<HHIIBB", left, right, sector, length, attributes, len(name)) + name


def _dir_bytes(entries, places):
    """Serialises a directory as a balanced tree of records, sorted by
    upper-case name, records never crossing a sector, padded with 0xFF."""
    order = sorted(entries, key=lambda e: e.name.upper())
    offsets = {}
    layout = []

    def place(lo, hi):
        if lo >= hi:
            return
        mid = (lo + hi) // 2
        layout.append(mid)
        place(lo, mid)
        place(mid + 1, hi)

    place(0, len(order))
    at = 0
    for i in layout:
        need = 14 + len(order[i].name)
        if at // SECTOR != (at + need - 1) // SECTOR:
            at = (at // SECTOR + 1) * SECTOR
        offsets[i] = at
        at = (at + need + 3) & ~3
    size = max(SECTOR, (at + SECTOR - 1) // SECTOR * SECTOR)
    out = bytearray(b"\xff" * size)

    def subtree_root(lo, hi):
        return offsets[(lo + hi) // 2] // 4 if lo < hi else 0

    def emit(lo, hi):
        if lo >= hi:
            return
        mid = (lo + hi) // 2
        e = order[mid]
        sector, length = places(e)
        rec = _record(subtree_root(lo, mid), subtree_root(mid + 1, hi), sector, length,
                      0x10 if e.is_dir else 0x20, e.name)
        out[offsets[mid]:offsets[mid] + len(rec)] = rec
        emit(lo, mid)
        emit(mid + 1, hi)

    emit(0, len(order))
    return bytes(out)


def write_image(path, root, base=0):
    """Writes a sparse disc image holding the tree root at partition base."""
    next_sector = [33]
    dirs = {}     # id(entry list) -> (sector, size, bytes)
    files = {}    # id(entry) -> sector

    def alloc(nbytes):
        s = next_sector[0]
        next_sector[0] += max(1, (nbytes + SECTOR - 1) // SECTOR)
        return s

    # Sizes of directories do not depend on sectors, so lay them out first.
    def layout_dir(entries, parent_place):
        # A directory's own files come right after it, subdirectories later.
        raw_size = len(_dir_bytes(entries, lambda e: (0, 0)))
        sector = alloc(raw_size)
        dirs[id(entries)] = [sector, raw_size, None]
        for e in entries:
            if not e.is_dir:
                files[id(e)] = (alloc(e.size), e.size)
        for e in entries:
            if e.children is not None:
                layout_dir(e.children, (sector, raw_size))
            elif e.raw is not None:
                files[id(e)] = (alloc(len(e.raw)), len(e.raw))

    layout_dir(root, None)

    def places_in(entries):
        def places(e):
            if e.link == "parent":
                s, n, _ = dirs[id(entries)]
            elif e.children is not None:
                s, n, _ = dirs[id(e.children)]
            else:
                s, n = files[id(e)]
            return (e.sector if e.sector is not None else s, e.length if e.length is not None else n)
        return places

    with open(path, "wb") as f:
        def put(sector, data):
            f.seek(base + sector * SECTOR)
            f.write(data)

        def emit_dir(entries):
            data = _dir_bytes(entries, places_in(entries))
            put(dirs[id(entries)][0], data)
            for e in entries:
                if e.children is not None:
                    emit_dir(e.children)
                elif e.raw is not None:
                    put(files[id(e)][0], e.raw)
                elif not e.is_dir and e.data:
                    put(files[id(e)][0], e.data)

        emit_dir(root)
        root_sector, root_size, _ = dirs[id(root)]
        volume = bytearray(SECTOR)
        volume[0:20] = MAGIC
        volume[20:28] = struct.pack("<II", root_sector, root_size)
        volume[0x7EC:0x7EC + 20] = MAGIC
        put(32, bytes(volume))
        f.truncate(base + next_sector[0] * SECTOR)
    return path


def raw_record(left, right, sector, length, attributes, name):
    """One record for hand-made directory bytes (links in 4-byte units)."""
    name = name.encode() if isinstance(name, str) else name
    rec = _record(left, right, sector, length, attributes, name)
    return rec + b"\xff" * (-len(rec) % 4)


def write_folder(folder, files, xbe_variant=0):
    """An extracted game folder: files is a list of (path, size)."""
    for path, size in files:
        full = os.path.join(folder, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content(path, size, xbe_variant))
            f.truncate(size)


if __name__ == "__main__":
    if sys.argv[1:] == ["digest"]:
        sys.stdout.write(fixture_digest())
    else:
        sys.exit(__doc__)
