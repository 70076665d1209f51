#!/usr/bin/env python3
"""Runs zeph_import under Wine against synthetic disc images and folders.

  import_test.py GROUP     GROUP: cli image folder failures hostile staged

Every case checks the tool's exact output lines and exit code and what it
left on disk. Work data lives in the build folder and is removed afterwards.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xiso_gen as gen  # noqa: E402
from xiso_gen import Entry, MANIFEST, SIZES, TOTAL  # noqa: E402

WINE = os.environ["ZEPH_WINE_RUN"]
BIN = os.environ["ZEPH_BIN_DIR"]
TOOL = "zeph_import_fixture.exe"
CHUNK = 1 << 20

USAGE = "usage: zeph_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>"
E_NOT_FOUND = "ERROR The disc image or folder was not found."
E_NOT_XISO = "ERROR This is not an Xbox disc image."
E_NO_XBE = "ERROR default.xbe was not found in that folder."
E_DIFFERS = "ERROR This is not the supported version of Zephduel 2 (default.xbe differs)."
E_NO_DIGEST = "ERROR This build has no title digest configured, so default.xbe cannot be verified."
E_DAMAGED = "ERROR The disc image is damaged or incomplete."
E_WRITE = "ERROR Could not write to the install folder."
E_PATH = "ERROR The game folder path is not usable."
E_NOT_PLAIN = "ERROR The game folder is not a plain folder."

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def win(path):
    return "Z:" + path.replace("/", "\\")


def run(args, tool=TOOL, cwd=None):
    """Runs the tool; a hang fails the test through the timeout."""
    p = subprocess.run([WINE, os.path.join(BIN, tool)] + args, capture_output=True, timeout=180, cwd=cwd)
    out = p.stdout.decode("latin-1")
    check(out == "" or out.endswith("\n"), "output ends with a line feed: %r" % out[-40:])
    check("\r" not in out, "no carriage returns in the output")
    return p.returncode, out.splitlines()


def files_under(folder):
    """Relative path -> size of every file below folder."""
    found = {}
    for dirpath, _, names in os.walk(folder):
        for n in names:
            full = os.path.join(dirpath, n)
            found[os.path.relpath(full, folder).replace(os.sep, "/")] = os.path.getsize(full)
    return found


def snapshot(folder):
    """Every path below folder with the digest of its bytes."""
    snap = {}
    for dirpath, dirs, names in os.walk(folder):
        for d in dirs:
            snap[os.path.relpath(os.path.join(dirpath, d), folder) + "/"] = None
        for n in names:
            full = os.path.join(dirpath, n)
            with open(full, "rb") as f:
                snap[os.path.relpath(full, folder)] = hashlib.sha256(f.read()).hexdigest()
    return snap


def check_game_folder(dest, names, what):
    """names: manifest path -> path expected in dest (letter case as written).
    Checks names, sizes, file heads, the title image and media/sounds."""
    got = files_under(dest)
    check(sorted(got) == sorted(names.values()), "%s: file names %s" % (what, sorted(set(got) ^ set(names.values()))[:6]))
    for row, path in names.items():
        full = os.path.join(dest, path)
        if not os.path.isfile(full):
            continue
        check(os.path.getsize(full) == SIZES[row], "%s: size of %s" % (what, path))
        with open(full, "rb") as f:
            head = f.read(64) if row != "default.xbe" else f.read()
        expect = gen.fixture_xbe() if row == "default.xbe" else gen.header(path)
        check(head.startswith(expect), "%s: content of %s" % (what, path))
    sounds = os.path.join(dest, "media", "sounds")
    check(os.path.isdir(sounds) and not os.listdir(sounds), "%s: empty media/sounds folder" % what)


def progress_count(sizes):
    return sum((s + CHUNK - 1) // CHUNK for s in sizes)


def fresh(work, *names):
    for n in names:
        p = os.path.join(work, n)
        if os.path.isdir(p):
            shutil.rmtree(p)
        elif os.path.exists(p):
            os.remove(p)


# Small sets: the title image and a few files; the rest is reported missing.
SMALL = [("default.xbe", SIZES["default.xbe"]), ("XBOX/0flist.dir", 44), ("media/Shaders/VS000A.XVU", 116)]
SMALL_MISSING = ["MISSING media/Fonts/Font.xpr", "MISSING media/Fonts/arialuni.ttf",
                 "MISSING media/Shaders/SBuffer.xpu", "MISSING media/Shaders/SBuffer.xvu",
                 "MISSING media/Shaders/pointlight.xvu",
                 "ERROR 79 game files are missing or the wrong size (bad or incomplete dump)."]


def image_case(name):
    """Letter case of the full image: some names differ from the manifest."""
    return {"xbox": "XBOX", "afs02.afs": "AFS02.AFS", "vs000A.xvu": "vs000a.xvu",
            "Fonts": "FONTS"}.get(name, name)


def group_cli(work):
    small = gen.write_image(os.path.join(work, "small.iso"), gen.tree_from_paths(SMALL))
    zeros = os.path.join(work, "zeros.bin")
    with open(zeros, "wb") as f:
        f.truncate(0x18400000)
    tiny = os.path.join(work, "tiny.bin")
    with open(tiny, "wb") as f:
        f.write(b"MICROSOFT*XBOX*MEDIA")
    dest = os.path.join(work, "dest")
    cases = [
        ([], None, [USAGE], 2),
        (["only-one"], None, [USAGE], 2),
        (["--prepare", win(small), win(dest), "extra"], None, [E_NOT_FOUND], 2),
        ([win(os.path.join(work, "absent.iso")), win(dest)], None, [E_NOT_FOUND], 2),
        ([win(zeros), win(dest)], None, [E_NOT_XISO], 3),
        ([win(tiny), win(dest)], None, [E_NOT_XISO], 3),
        ([win(small), win(dest)], "zeph_import_nodigest.exe", [E_NO_DIGEST], 4),
        (["--prepare", win(small), win(dest)], "zeph_import_nodigest.exe",
         ["progress 0.02 Checking your Xbox game source", E_NO_DIGEST], 4),
    ]
    for args, tool, lines, code in cases:
        fresh(work, "dest")
        rc, out = run(args, tool or TOOL)
        check((rc, out) == (code, lines), "cli %s: got %d %s" % (args, rc, out))
        check(not os.path.exists(os.path.join(dest, "default.xbe")), "cli %s: no title image left" % args)

    # A folder source refused by a build without a digest writes nothing.
    gen.write_folder(os.path.join(work, "src"), SMALL)
    fresh(work, "dest")
    rc, out = run([win(os.path.join(work, "src")), win(dest)], "zeph_import_nodigest.exe")
    check((rc, out) == (4, [E_NO_DIGEST]), "cli folder without digest: %d %s" % (rc, out))
    check(not os.path.exists(dest), "cli folder without digest writes nothing")


def group_image(work):
    # Every partition offset of a full dump is found, and names keep the
    # image's letter case; the rest of the set is reported missing.
    small_copied = progress_count([SIZES["default.xbe"], 44, 116])
    for base in gen.PARTITION_OFFSETS[1:]:
        fresh(work, "dest", "small.iso")
        iso = gen.write_image(os.path.join(work, "small.iso"), gen.tree_from_paths(SMALL), base=base)
        rc, out = run([win(iso), win(os.path.join(work, "dest"))])
        check(rc == 5 and out[-6:] == SMALL_MISSING, "offset %#x: %d %s" % (base, rc, out[-6:]))
        check(len(out) == small_copied + 6 and all(l.startswith("PROGRESS ") for l in out[:-6]),
              "offset %#x: progress lines" % base)
        got = files_under(os.path.join(work, "dest"))
        check(got == {p: s for p, s in SMALL}, "offset %#x: copied %s" % (base, got))

    # The whole set from a bare partition, given by relative paths.
    fresh(work, "dest", "small.iso")
    names = {p: "/".join(image_case(c) for c in p.split("/")) for p, _ in MANIFEST}
    tree = gen.tree_from_paths([(names[p], s) for p, s in MANIFEST])
    tree.append(Entry("empty", children=[], sector=0xFFFFFFFF, length=0))   # size 0: nothing to read
    gen.write_image(os.path.join(work, "full.iso"), tree)
    rc, out = run(["full.iso", "dest\\"], cwd=work)
    check(rc == 0, "full image: exit code %d (%s)" % (rc, out[-3:]))
    check(out[-1:] == ["OK 82 files"], "full image: last line %s" % out[-1:])
    progress = out[:-1]
    check(len(progress) == progress_count(s for _, s in MANIFEST), "full image: %d progress lines" % len(progress))
    values = [tuple(int(v) for v in l.split()[1:]) for l in progress if l.startswith("PROGRESS ")]
    check(len(values) == len(progress) and all(t == TOTAL for _, t in values), "full image: PROGRESS form")
    check(all(a[0] < b[0] for a, b in zip(values, values[1:])), "full image: progress grows")
    check(progress[-1:] == ["PROGRESS 251873736 251873736"], "full image: final progress %s" % progress[-1:])
    check_game_folder(os.path.join(work, "dest"), names, "full image")
    fresh(work, "dest", "full.iso")


def group_folder(work):
    # Nested source: outer/src holds no title image; ".." (outer) and
    # ".hidden" hold wrong ones and must not be taken; "game" is the root.
    outer = os.path.join(work, "outer")
    src = os.path.join(outer, "src")
    gen.write_folder(outer, [("default.xbe", SIZES["default.xbe"])], xbe_variant=1)
    gen.write_folder(os.path.join(src, ".hidden"), [("default.xbe", SIZES["default.xbe"])], xbe_variant=1)
    os.makedirs(os.path.join(src, "empty"))
    absent = {"media/Fonts/Font.xpr", "media/Fonts/arialuni.ttf", "xbox/AFS00.AFS", "xbox/AFS01.AFS",
              "xbox/afs02.afs", "xbox/media/saveimage.xbx"}
    present = [(p, s + 1 if p == "xbox/0FLIST.DIR" else s) for p, s in MANIFEST if p not in absent]
    gen.write_folder(os.path.join(src, "game"), present)
    rc, out = run(["outer\\src", "dest"], cwd=work)
    expect = ["MISSING media/Fonts/Font.xpr", "MISSING media/Fonts/arialuni.ttf", "MISSING xbox/0FLIST.DIR",
              "MISSING xbox/AFS00.AFS", "MISSING xbox/AFS01.AFS",
              "ERROR 7 game files are missing or the wrong size (bad or incomplete dump)."]
    check(rc == 5 and out[-6:] == expect, "nested folder: %d %s" % (rc, out[-6:]))
    copied = [(p, s) for p, s in present if p != "xbox/0FLIST.DIR"]
    check(len(out) == progress_count(s for _, s in copied) + 6, "nested folder: progress lines")
    check(files_under(os.path.join(work, "dest")) == dict(copied), "nested folder: copied files")
    with open(os.path.join(work, "dest", "default.xbe"), "rb") as f:
        check(f.read() == gen.fixture_xbe(), "nested folder: title image from game/")

    # Only a dot folder holds a title image: nothing qualifies.
    shutil.rmtree(os.path.join(src, "game"))
    fresh(work, "dest")
    rc, out = run([win(src), win(os.path.join(work, "dest"))])
    check((rc, out) == (4, [E_NO_XBE]), "dot folder only: %d %s" % (rc, out))

    # A folder whose title image differs writes nothing.
    rc, out = run([win(outer), win(os.path.join(work, "dest"))])
    check((rc, out) == (4, [E_DIFFERS]), "folder wrong digest: %d %s" % (rc, out))
    check(not os.path.exists(os.path.join(work, "dest")), "folder wrong digest writes nothing")


def group_failures(work):
    dest = os.path.join(work, "dest")
    xbe = SIZES["default.xbe"]
    wrong = gen.tree_from_paths(SMALL, xbe_variant=1)
    short_xbe = gen.tree_from_paths([("default.xbe", xbe - 4)] + SMALL[1:])
    bad_size = gen.tree_from_paths(SMALL[:1] + [("xbox/0FLIST.DIR", 45)])
    # Truncation inside the title image (first pass) and inside a later file:
    # the root's files follow the root directory, subdirectories come later.
    trunc_xbe = gen.tree_from_paths([("default.xbe", xbe)])
    trunc_late = gen.tree_from_paths([("default.xbe", xbe), ("xbox/media/saveimage.xbx", 4096)])
    cases = [
        # name, tree, truncate-by, lines, code, title image left
        ("wrong digest", wrong, 0, [E_DIFFERS], 4, False),
        ("title image of another size", short_xbe, 0, [E_DIFFERS], 4, False),
        ("manifest file of another size", bad_size, 0, None, 5, True),
        ("truncated in the title image", trunc_xbe, 4096 + 100, [E_DAMAGED], 5, False),
        ("truncated in a later file", trunc_late, 2000, None, 5, True),
    ]
    for name, tree, cut, lines, code, xbe_left in cases:
        fresh(work, "dest")
        iso = gen.write_image(os.path.join(work, "case.iso"), tree)
        if cut:
            os.truncate(iso, os.path.getsize(iso) - cut)
        rc, out = run([win(iso), win(dest)])
        if lines is None:
            lines = out[:-1] + [E_DAMAGED]
            check(all(l.startswith("PROGRESS ") for l in out[:-1]), "%s: only progress before the error" % name)
        check((rc, out) == (code, lines), "%s: %d %s" % (name, rc, out[-2:]))
        check(os.path.exists(os.path.join(dest, "default.xbe")) == xbe_left, "%s: title image left" % name)

    # Destinations that cannot be written.
    small = gen.write_image(os.path.join(work, "case.iso"), gen.tree_from_paths(SMALL))
    fresh(work, "dest")
    with open(dest, "wb") as f:
        f.write(b"a file")
    long_dest = os.path.join(work, "d" * (255 - len(win(work))))
    for what, target in [("destination is a file", dest), ("destination too long", long_dest)]:
        rc, out = run([win(small), win(target)])
        check((rc, out) == (6, [E_WRITE]), "%s: %d %s" % (what, rc, out))
    check(open(dest, "rb").read() == b"a file", "destination file untouched")
    check(not os.path.exists(long_dest), "long destination not created")


def group_hostile(work):
    """Images built to trap a walker: each ends in bounded time, as damaged
    or as missing files, and nothing lands outside the destination."""
    xbe = ("default.xbe", SIZES["default.xbe"])

    def with_xbe(*extra):
        return gen.tree_from_paths([xbe]) + list(extra)

    A = 0x20  # file attribute
    # Hand-made directory bytes: a record whose left link is itself, and
    # three records whose links run in a circle; a name longer than its
    # directory.
    self_linked = gen.raw_record(4, 0, 0, 0, A, "aa").ljust(16, b"\xff") + gen.raw_record(4, 0, 0, 0, A, "bb")
    cycle = (gen.raw_record(4, 0, 0, 0, A, "aa").ljust(16, b"\xff") +
             gen.raw_record(8, 0, 0, 0, A, "bb").ljust(16, b"\xff") + gen.raw_record(4, 0, 0, 0, A, "cc"))
    long_name = struct.pack("<HHIIBB", 0, 0, 0, 0, A, 200) + b"name"
    deep = Entry("d0", children=[])
    level = deep
    for i in range(1, 40):
        child = Entry("d%d" % i, children=[])
        level.children.append(child)
        level = child
    level.children.append(Entry("0FLIST.DIR", size=44, data=b"deep"))

    damaged = [
        ("self-linked record", with_xbe(Entry("bad", raw=self_linked))),
        ("records linked in a cycle", with_xbe(Entry("bad", raw=cycle))),
        ("directory pointing at itself", with_xbe(Entry("sub", children=[Entry("loop", link="parent")]))),
        ("two links to the same directory", with_xbe(Entry("sub", children=[
            Entry("loop1", link="parent"), Entry("loop2", link="parent")]))),
        ("directory pointing at the root", with_xbe(Entry("sub", children=[]), Entry("up", link="parent"))),
        ("name running past its directory", with_xbe(Entry("bad", raw=long_name))),
        ("4 GB directory", with_xbe(Entry("huge", children=[], length=0xFFFFFFFF))),
        ("directory beyond the image", with_xbe(Entry("far", children=[], sector=0x7FFFFFFF))),
        ("directories nested 40 deep", with_xbe(deep)),
    ]
    outside = [
        ("dot-dot folders", with_xbe(Entry("..", children=[
            Entry("xbox", children=[Entry("0FLIST.DIR", size=44, data=b"escape")]),
            Entry("..", children=[Entry("default.xbe", size=SIZES["default.xbe"], data=b"escape")])]))),
        ("separators in names", with_xbe(Entry("..\\..\\escape.bin", size=44),
                                         Entry("xbox", children=[Entry("..\\0FLIST.DIR", size=44)]))),
        ("drive letters in names", with_xbe(Entry("C:", children=[Entry("0FLIST.DIR", size=44)]),
                                            Entry("Z:\\tmp\\escape.bin", size=44))),
    ]
    dest = os.path.join(work, "game", "dest")
    os.makedirs(os.path.dirname(dest))
    for name, tree, is_damaged in [c + (True,) for c in damaged] + [c + (False,) for c in outside]:
        fresh(work, "case.iso")
        fresh(os.path.dirname(dest), "dest")
        iso = gen.write_image(os.path.join(work, "case.iso"), tree)
        before = snapshot(work)
        rc, out = run([win(iso), win(dest)])
        check(rc == 5, "%s: exit code %d %s" % (name, rc, out[-2:]))
        if is_damaged:
            check(out[-1:] == [E_DAMAGED], "%s: %s" % (name, out[-1:]))
        else:
            check(out[-1:] == ["ERROR 81 game files are missing or the wrong size (bad or incomplete dump)."],
                  "%s: %s" % (name, out[-1:]))
        after = snapshot(work)
        grown = {p for p in after if p not in before and not p.startswith("game/dest")}
        check(not grown, "%s: written outside the destination: %s" % (name, sorted(grown)))
        check(set(files_under(dest)) <= {"default.xbe"}, "%s: destination holds %s" % (name, files_under(dest)))
    check(not os.path.exists("/tmp/escape.bin"), "nothing at the drive path")


def group_staged(work):
    game = os.path.join(work, "game")
    wrong = gen.write_image(os.path.join(work, "wrong.iso"), gen.tree_from_paths(SMALL, xbe_variant=1))
    start = "progress 0.02 Checking your Xbox game source"

    def leftovers():
        return sorted(n for n in os.listdir(work) if ".stage-" in n or ".old-" in n)

    # A killed run left its old folder (no game folder) and a stage: the old
    # folder comes back, the stage goes, a look-alike name stays.
    gen.write_folder(game + ".old-4242", [("media/dspimage.bin", 18036), ("keep.txt", 5)])
    gen.write_folder(game + ".stage-4243", [("junk.bin", 10)])
    os.makedirs(game + ".stage-x")
    old = snapshot(game + ".old-4242")
    rc, out = run(["--prepare", win(wrong), win(game)])
    check((rc, out) == (4, [start, E_DIFFERS]), "leftovers: %d %s" % (rc, out))
    check(os.path.isdir(game) and snapshot(game) == old, "leftovers: old game folder put back")
    check(leftovers() == ["game.stage-x"], "leftovers: %s" % leftovers())
    os.rmdir(game + ".stage-x")

    # Failures leave the previous game folder byte for byte.
    trunc = gen.write_image(os.path.join(work, "trunc.iso"), gen.tree_from_paths(SMALL))
    os.truncate(trunc, os.path.getsize(trunc) - 2000)   # into the last file
    for what, source, code, last in [("wrong digest", wrong, 4, E_DIFFERS), ("truncated image", trunc, 5, E_DAMAGED),
                                     ("missing source", trunc + ".absent", 2, E_NOT_FOUND)]:
        rc, out = run(["--prepare", win(source), win(game)])
        check(rc == code and out[0] == start and out[-1] == last, "staged %s: %d %s" % (what, rc, out[-1:]))
        check(snapshot(game) == old and not leftovers(), "staged %s: game folder kept" % what)

    long_game = os.path.join(work, "g" * (196 - len(win(work)) - 1))
    check(len(win(long_game)) == 196, "test path length")
    rc, out = run(["--prepare", win(wrong), win(long_game)])
    check((rc, out) == (6, [E_PATH]), "196-character game folder: %d %s" % (rc, out))

    # Success from a flat folder with relative paths replaces the old folder.
    src = os.path.join(work, "flat")
    gen.write_folder(src, MANIFEST)
    rc, out = run(["--prepare", "flat", "game"], cwd=work)
    copying = out[1:-2]
    check(rc == 0 and out[0] == start and out[-2:] == ["OK 82 files", "progress 1 Game files are ready"],
          "staged success: %d %s" % (rc, out[-3:]))
    check(len(copying) == progress_count(s for _, s in MANIFEST) and
          all(l.startswith("progress ") and l.endswith(" Copying game files") for l in copying),
          "staged success: copying lines")
    check(copying[-1:] == ["progress 0.9500 Copying game files"], "staged success: last %s" % copying[-1:])
    check_game_folder(game, {p: p for p, _ in MANIFEST}, "staged success")
    check(not leftovers(), "staged success: no stage or old folder: %s" % leftovers())
    shutil.rmtree(game)

    # A game folder that is a file is refused after the stage was built.
    with open(game, "wb") as f:
        f.write(b"a file")
    rc, out = run(["--prepare", win(src), win(game)])
    check(rc == 6 and out[-1] == E_NOT_PLAIN, "game folder is a file: %d %s" % (rc, out[-1:]))
    check(open(game, "rb").read() == b"a file" and not leftovers(), "game folder is a file: kept, no stage")


GROUPS = {"cli": group_cli, "image": group_image, "folder": group_folder, "failures": group_failures,
          "hostile": group_hostile, "staged": group_staged}

if __name__ == "__main__":
    group = sys.argv[1]
    work = os.path.join(os.environ["ZEPH_BUILD_DIR"], "import-test-" + group)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        GROUPS[group](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %s" % (group, "FAILED %d" % len(failures) if failures else "passed"))
    sys.exit(1 if failures else 0)
