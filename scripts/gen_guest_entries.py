#!/usr/bin/env python3
"""The title's guest-entry names: title/guest_entries.tsv -> one header per
area of title code (title/<area>/entries/<name>.h), each a namespace gfn of
GuestEntry constants, so a title file includes the names it calls and not
every name of the title.

The table lists, under a "[title/<area>/entries/<name>.h]" line per header,
rows of address, name and other names (comma-separated; each becomes one
more constant at the same address).

  gen_guest_entries.py            write the headers whose content changed
  gen_guest_entries.py --check    exit 1 when a header is missing or stale
  gen_guest_entries.py --refresh SOURCE.tsv
                                  rebuild the table from the project's full
                                  entry table (columns: address, owner name,
                                  owner, aliases, mentions, flags), then write
                                  the headers

Naming rules of --refresh:
- the owner's name names the address; where one row carries two owner names,
  both do;
- a name that several addresses carry keeps its plain form at its first
  primary (non-secondary) address and gets the address as suffix elsewhere;
- rows without an owner take their other names;
- other names are added as aliases when no other address uses them.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, 'title', 'guest_entries.tsv')
IDENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
SECTION = re.compile(r'^\[(title/[a-z]+/entries/[a-z0-9_]+\.h)\]$')

# The number before the dot of the owner column -> header. Fighter and effect
# modules go by fighter range.
AREAS = {
    1: 'core/entries/runtime', 5: 'core/entries/platform',
    6: 'gfx/entries/graphics_api', 7: 'gfx/entries/drawing',
    8: 'sound/entries/sound', 9: 'media/entries/files_streams',
    10: 'game/entries/modes', 11: 'game/entries/camera', 12: 'game/entries/fighter_library',
    13: 'game/entries/fighter_states', 14: 'game/entries/fighter_behaviour',
    15: 'game/entries/common_effects', 16: 'game/entries/stages', 17: 'game/entries/hud',
    18: 'game/entries/screens', 19: 'game/entries/screen_objects',
}
FIGHTER_RANGES = ['01_03', '04_06', '07_10', '11_13', '14_17', '18_20', '21_24', '25_29', '30_32', '33_35',
                  '36_38', '39_43', '44_48', '49_53', '54_57', '58_59']
VISUAL_RANGES = ['01_12', '13_17', '18_25', '26_42', '43_59']
PROJECTILE_RANGES = ['01_11', '12_18', '19_23', '24_30', '31_44', '45_52', '53_56', '57_59']
for i, r in enumerate(FIGHTER_RANGES):
    AREAS[20 + i] = 'fighters/entries/fighters_' + r
for i, r in enumerate(VISUAL_RANGES):
    AREAS[36 + i] = 'effects/entries/visual_' + r
for i, r in enumerate(PROJECTILE_RANGES):
    AREAS[41 + i] = 'effects/entries/projectiles_' + r
UNASSIGNED = 'core/entries/unassigned'

SUMMARY = {
    'runtime': 'guest addresses the runtime replaces',
    'platform': "the title's platform layer, main loop and object system",
    'graphics_api': "the title's graphics layer, math and images",
    'drawing': "the title's drawing, textures and resources",
    'sound': "the title's sound manager and sound requests",
    'files_streams': "the title's file loading and streams",
    'modes': 'game modes and match flow',
    'camera': 'camera and scrolling',
    'fighter_library': 'the fighter library and hit detection',
    'fighter_states': 'the common fighter states',
    'fighter_behaviour': 'computer-controlled fighter behaviour',
    'common_effects': 'the common effect objects',
    'stages': 'the stages',
    'hud': 'the battle display',
    'screens': 'mode screens and menus',
    'screen_objects': 'screen display objects',
    'unassigned': 'functions that other areas call but no area owns yet',
}


def summary_of(header):
    stem = os.path.basename(header)[:-2]
    if stem in SUMMARY:
        return SUMMARY[stem]
    kind, lo, hi = stem.split('_')
    what = {'fighters': 'move modules', 'visual': 'visual-effect objects',
            'projectiles': 'projectile and attack objects'}[kind]
    return 'fighter %s, fighters %d-%d' % (what, int(lo), int(hi))


# ---- The in-repository table --------------------------------------------------

def read_table(path):
    """[(header, [(addr, name, [other names])])] in file order."""
    sections = []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            m = SECTION.match(line)
            if m:
                sections.append((m.group(1), []))
                continue
            cols = line.split('\t')
            if not sections or len(cols) != 3 or not IDENT.match(cols[1]):
                sys.exit('%s:%d: expected "address<TAB>name<TAB>other names" under a [header] line' % (path, n))
            others = [x for x in cols[2].split(',') if x]
            sections[-1][1].append((int(cols[0], 16), cols[1], others))
    return sections


def check_unique(sections):
    seen = {}
    for header, rows in sections:
        for addr, name, others in rows:
            for n in [name] + others:
                if not IDENT.match(n):
                    sys.exit('bad name %r at 0x%X' % (n, addr))
                if n in seen:
                    sys.exit('name %s given twice (%s, %s)' % (n, seen[n], header))
                seen[n] = header


def header_text(header, rows):
    out = ['// Generated by scripts/gen_guest_entries.py from title/guest_entries.tsv;',
           '// do not edit by hand.',
           '// Guest entry names of %s. Title code calls' % summary_of(header),
           '// through them (guest_call_cdecl(gfn::name, ...)), so a callee without a host',
           '// function is reported and skipped like any unresolved target.',
           '#pragma once', '', '#include "runtime/core/dispatch.h"', '', 'namespace gfn {']
    for addr, name, others in sorted(rows):
        out.append('inline constexpr GuestEntry %s{0x%X};' % (name, addr))
        for o in others:
            out.append('inline constexpr GuestEntry %s{0x%X}; // other name' % (o, addr))
    out.append('} // namespace gfn')
    return '\n'.join(out) + '\n'


def write_headers(sections, check):
    stale = 0
    written = 0
    for header, rows in sections:
        path = os.path.join(ROOT, header)
        text = header_text(header, rows)
        try:
            with open(path, encoding='utf-8', newline='') as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current == text:
            continue
        if check:
            print('%s is not current; run scripts/gen_guest_entries.py' % header)
            stale += 1
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)
        written += 1
    if check:
        print('guest entries: %s' % ('current' if not stale else '%d headers stale' % stale))
        return 1 if stale else 0
    print('%d of %d headers written' % (written, len(sections)))
    return 0


# ---- Refresh from the project's full table -------------------------------------

def refresh(src):
    rows = []
    with open(src, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or line.startswith('address\t'):
                continue
            cols = line.rstrip('\n').split('\t')
            if len(cols) < 6:
                continue
            addr = int(cols[0], 16)
            owners = [n for n in cols[1].split(',') if n]
            aliases = [n for n in cols[3].split(',') if n]
            flags = set(x for x in cols[5].split(',') if x)
            part = re.match(r'^(\d+)\.\d+', cols[2])
            header = AREAS.get(int(part.group(1)), UNASSIGNED) if part else UNASSIGNED
            if not owners:
                owners, aliases = aliases, []
            rows.append((addr, owners, aliases, flags, header))
    rows.sort()

    owner_addrs = defaultdict(list)
    for addr, owners, _, flags, _ in rows:
        for n in owners:
            owner_addrs[n].append((addr, 'secondary-entry' in flags))
    plain_home = {}
    for n, places in owner_addrs.items():
        primary = [a for a, sec in places if not sec]
        plain_home[n] = (primary or [places[0][0]])[0]
    alias_addrs = defaultdict(set)
    for addr, _, aliases, _, _ in rows:
        for n in aliases:
            alias_addrs[n].add(addr)

    taken = set()
    named = {}  # addr -> [names], first is the row's name
    header_of = {}

    def take(name, addr, header):
        if not IDENT.match(name) or name in taken:
            return
        taken.add(name)
        named.setdefault(addr, []).append(name)
        header_of.setdefault(addr, header)

    for addr, owners, _, _, header in rows:
        for n in owners:
            take(n if plain_home[n] == addr else '%s_%X' % (n, addr), addr, header)
    for addr, owners, aliases, _, header in rows:
        for n in aliases:
            if n not in owner_addrs and len(alias_addrs[n]) == 1:
                take(n, addr, header)

    by_header = defaultdict(list)
    for addr, names in named.items():
        by_header[header_of[addr]].append((addr, names[0], names[1:]))
    out = ['# Every guest entry address of the title, by the header of title/ that names it.',
           '# Columns: address, name, other names (comma-separated). After an edit run',
           '#   python3 scripts/gen_guest_entries.py',
           '# which rewrites only the headers whose names changed.']
    for header in sorted(by_header):
        out.append('[title/%s.h]' % header)
        for addr, name, others in sorted(by_header[header]):
            out.append('0x%X\t%s\t%s' % (addr, name, ','.join(others)))
    with open(TABLE, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(out) + '\n')
    print('%d names for %d addresses in %d headers' % (len(taken), len(named), len(by_header)))


def main(argv):
    if len(argv) == 2 and argv[0] == '--refresh':
        refresh(argv[1])
        argv = []
    if argv not in ([], ['--check']):
        sys.exit(__doc__)
    sections = read_table(TABLE)
    check_unique(sections)
    return write_headers(sections, check=argv == ['--check'])


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
