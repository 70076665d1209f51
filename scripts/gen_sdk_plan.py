#!/usr/bin/env python3
"""Generates title/sdk/sdk_plan.h, the stand-in address plan, from
title/sdk/sdk_plan.tsv.

Every stand-in entry of the console libraries gets one guest address: the
library routines the title calls by address keep theirs, every other entry
gets a synthetic one inside the libraries' code range and the dispatch range.
A synthetic address may not fall on any address that title/guest_entries.tsv
or title/sdk/sdk_plan_reserved.tsv names, and no two entries may share one:
any such collision is an error, and the build runs this script with --check.

  gen_sdk_plan.py            rewrites the header when its text changed
  gen_sdk_plan.py --check    exit 1 on a collision or a stale header
Paths can be overridden (--plan, --reserved, --entries, --out), for tests."""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The libraries' code range; synthetic addresses lie inside it and inside the
# dispatch range (read from title/title_addresses.h).
LIBRARY_LOW = 0x20B000
SYNTHETIC_STEP = 0x10
CONVENTIONS = ('CDECL', 'STDCALL', 'THISCALL', 'FASTCALL', 'REGISTER')
FLAGS = ('variadic', 'title', 'internal')
METHOD = re.compile(r'^method=([a-z_]+)\.([0-9]{1,3})$')
NAME = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')


class PlanError(Exception):
    pass


def parse_int(text, what):
    try:
        return int(text, 0)
    except ValueError:
        raise PlanError('%s: %r is not a number' % (what, text))


def read_lines(path):
    with open(path, encoding='utf-8') as f:
        return f.read().splitlines(True)


def read_dispatch_range(path):
    text = ''.join(read_lines(path))
    found = {}
    for key in ('TITLE_DISPATCH_FIRST', 'TITLE_DISPATCH_LAST'):
        m = re.search(key + r'\s*=\s*(0x[0-9A-Fa-f]+)', text)
        if not m:
            raise PlanError('%s: no %s' % (path, key))
        found[key] = int(m.group(1), 16)
    return found['TITLE_DISPATCH_FIRST'], found['TITLE_DISPATCH_LAST']


def read_entries(path):
    """Guest entry table: address -> (names, header); name -> address."""
    by_addr, by_name = {}, {}
    header = None
    for n, line in enumerate(read_lines(path), 1):
        line = line.rstrip('\n')
        if line.startswith('['):
            header = line.strip('[]')
            continue
        if not line.startswith('0x'):
            continue
        f = line.split('\t')
        a = int(f[0], 16)
        names = [f[1]] + [x for x in (f[2].split(',') if len(f) > 2 else []) if x]
        by_addr[a] = (names, header)
        for x in names:
            by_name[x] = (a, header)
    return by_addr, by_name


def read_reserved(path):
    """Inclusive (first, last, note) rows."""
    rows = []
    for n, line in enumerate(read_lines(path), 1):
        line = line.rstrip('\n')
        if not line or line.startswith('#') or line.startswith('range\t'):
            continue
        f = line.split('\t')
        where = '%s:%d' % (os.path.basename(path), n)
        if '-' in f[0]:
            lo, hi = f[0].split('-', 1)
            first, last = parse_int(lo, where), parse_int(hi, where)
        else:
            first = last = parse_int(f[0], where)
        if last < first:
            raise PlanError('%s: range ends before it starts' % where)
        rows.append((first, last, f[1] if len(f) > 1 else ''))
    return rows


def read_plan(path):
    """Libraries in order: (name, first, limit, rows); a row is a dict."""
    libraries = []
    for n, line in enumerate(read_lines(path), 1):
        line = line.rstrip('\n')
        where = '%s:%d' % (os.path.basename(path), n)
        if not line.strip() or line.startswith('#'):
            continue
        if line.startswith('['):
            f = line.strip('[]').split()
            if len(f) != 3 or not NAME.match(f[0]):
                raise PlanError('%s: a block header is [library first limit]' % where)
            libraries.append((f[0], parse_int(f[1], where), parse_int(f[2], where), []))
            continue
        if not libraries:
            raise PlanError('%s: entry before the first [library] line' % where)
        f = line.split('\t')
        if len(f) != 7:
            raise PlanError('%s: %d columns, expected 7' % (where, len(f)))
        name, addr, conv, args, x87_in, x87_out, flags = f
        if not NAME.match(name):
            raise PlanError('%s: %r is not a name' % (where, name))
        if conv not in CONVENTIONS:
            raise PlanError('%s: %s: unknown convention %r' % (where, name, conv))
        flag_list = [] if flags == '-' else flags.split(',')
        method = None
        for fl in list(flag_list):
            m = METHOD.match(fl)
            if m:
                method = (m.group(1), int(m.group(2)))
                flag_list.remove(fl)
                flag_list.append('method')
            elif fl not in FLAGS:
                raise PlanError('%s: %s: unknown flag %r' % (where, name, fl))
        row = {
            'name': name, 'conv': conv, 'where': where,
            'fixed': addr != '-', 'addr': None if addr == '-' else parse_int(addr, where),
            'args': parse_int(args, where), 'x87_in': parse_int(x87_in, where),
            'x87_out': parse_int(x87_out, where), 'flags': flag_list, 'method': method,
        }
        if method and conv != 'STDCALL':
            raise PlanError('%s: %s: a method is stdcall' % (where, name))
        if not 0 <= row['args'] <= 64:
            raise PlanError('%s: %s: %d stack arguments' % (where, name, row['args']))
        if not (0 <= row['x87_in'] <= 8 and 0 <= row['x87_out'] <= 8):
            raise PlanError('%s: %s: x87 counts out of 0-8' % (where, name))
        libraries[-1][3].append(row)
    return libraries


def build(plan_path, reserved_path, entries_path, addresses_path):
    """Assigns addresses and checks the plan. Returns the libraries."""
    first, last = read_dispatch_range(addresses_path)
    by_addr, by_name = read_entries(entries_path)
    reserved = read_reserved(reserved_path)
    libraries = read_plan(plan_path)

    def reserved_note(a):
        for lo, hi, note in reserved:
            if lo <= a <= hi:
                return note
        return None

    errors = []
    names = {}
    taken = {}
    # Fixed addresses first: they are the library routines the title calls.
    for lib, _, _, rows in libraries:
        for r in rows:
            if r['name'] in names:
                errors.append('%s: %s is listed twice' % (r['where'], r['name']))
            names[r['name']] = r
            if r['name'] in by_name and (not r['fixed'] or by_name[r['name']][0] != r['addr']):
                errors.append('%s: %s is already the name of 0x%X in the guest entry table' %
                              (r['where'], r['name'], by_name[r['name']][0]))
            if not r['fixed']:
                continue
            a = r['addr']
            if not first <= a <= last:
                errors.append('%s: %s at 0x%X lies outside the dispatch range 0x%X-0x%X' %
                              (r['where'], r['name'], a, first, last))
            if a in taken:
                errors.append('%s: %s at 0x%X collides with %s' % (r['where'], r['name'], a, taken[a]))
            taken[a] = r['name']
            if a in by_addr and r['name'] not in by_addr[a][0]:
                errors.append('%s: %s at 0x%X collides with %s of the guest entry table' %
                              (r['where'], r['name'], a, by_addr[a][0][0]))
    slots = {}
    for lib, _, _, rows in libraries:
        for r in rows:
            if r['method'] in slots:
                errors.append('%s: %s takes slot %d of %s from %s' %
                              (r['where'], r['name'], r['method'][1], r['method'][0], slots[r['method']]))
            elif r['method']:
                slots[r['method']] = r['name']
    # Library blocks may not overlap where they hand out addresses.
    spans = sorted((f, l, lib) for lib, f, l, rows in libraries if any(not r['fixed'] for r in rows))
    for (f1, l1, a), (f2, l2, b) in zip(spans, spans[1:]):
        if f2 < l1:
            errors.append('blocks %s and %s overlap' % (a, b))
    for lib, block_first, limit, rows in libraries:
        a = block_first
        for r in rows:
            if r['fixed']:
                continue
            while a in taken or a in by_addr or reserved_note(a) is not None:
                a += SYNTHETIC_STEP
            if not (LIBRARY_LOW <= a < last and first <= a) or a >= limit:
                errors.append('%s: %s: block %s has no free address below 0x%X inside 0x%X-0x%X' %
                              (r['where'], r['name'], lib, limit, LIBRARY_LOW, last))
            r['addr'] = a
            taken[a] = r['name']
            a += SYNTHETIC_STEP
    if errors:
        raise PlanError('\n'.join(errors))
    return libraries, by_name


def render(libraries, by_name):
    out = []
    w = out.append
    w('// Generated by scripts/gen_sdk_plan.py from title/sdk/sdk_plan.tsv; do not edit')
    w('// by hand. The stand-in address plan: the guest address, convention and')
    w('// stack arguments of every entry of the console-library stand-ins.')
    w('#pragma once')
    w('')
    w('#include <cstddef>')
    w('#include <cstdint>')
    w('')
    w('#include "runtime/core/dispatch.h"')
    headers = sorted({by_name[r['name']][1] for _, _, _, rows in libraries for r in rows if r['name'] in by_name})
    for h in headers:
        w('#include "%s"' % h)
    w('')
    w('namespace gfn {')
    for lib, _, _, rows in libraries:
        for r in rows:
            if r['name'] not in by_name:
                w('inline constexpr GuestEntry %s{0x%X};' % (r['name'], r['addr']))
    w('} // namespace gfn')
    w('')
    w('enum SdkLibrary : uint8_t {')
    for lib, _, _, _ in libraries:
        w('    SDK_LIB_%s,' % lib.upper())
    w('    SDK_LIB_COUNT,')
    w('};')
    w('')
    w('enum : uint8_t {')
    w('    SDK_PLAN_FIXED = 1,    // an address the title calls; the others are synthetic')
    w('    SDK_PLAN_VARIADIC = 2, // cdecl with further arguments after the counted ones')
    w('    SDK_PLAN_TITLE = 4,    // the title\'s own routine at a library address')
    w('    SDK_PLAN_INTERNAL = 8, // reached by the kernel or the runtime by address')
    w('    SDK_PLAN_METHOD = 16,  // a COM method slot: stdcall, the object is argument 0')
    w('};')
    w('')
    w('struct SdkPlanEntry {')
    w('    guest_addr addr;')
    w('    const char* name;')
    w('    SdkLibrary library;')
    w('    GuestConv conv;')
    w('    uint16_t stack_args;')
    w('    uint8_t x87_in;  // x87 registers read and popped')
    w('    uint8_t x87_out; // x87 registers pushed (the result in ST0)')
    w('    uint8_t flags;')
    w('    const char* iface; // methods: the interface, else null')
    w('    uint8_t slot;      // methods: the word of the method table')
    w('};')
    w('')
    w('// One list per library, FN(name, CONV, stack_args) as GUEST_DECLARE takes it.')
    for lib, _, _, rows in libraries:
        w('#define SDK_PLAN_%s(FN) \\' % lib.upper())
        for r in rows:
            w('    FN(%s, %s, %d) \\' % (r['name'], r['conv'], r['args']))
        w('')
    w('#define SDK_PLAN_ALL(FN) \\')
    w(' '.join('SDK_PLAN_%s(FN)' % lib.upper() for lib, _, _, _ in libraries))
    w('')
    w('inline constexpr SdkPlanEntry SDK_PLAN[] = {')
    flag_bits = {'variadic': 'SDK_PLAN_VARIADIC', 'title': 'SDK_PLAN_TITLE', 'internal': 'SDK_PLAN_INTERNAL',
                 'method': 'SDK_PLAN_METHOD'}
    for lib, _, _, rows in libraries:
        for r in rows:
            bits = (['SDK_PLAN_FIXED'] if r['fixed'] else []) + [flag_bits[f] for f in r['flags']]
            method = '"%s", %d' % r['method'] if r['method'] else 'nullptr, 0'
            w('    {0x%06X, "%s", SDK_LIB_%s, GUEST_CONV_%s, %d, %d, %d, %s, %s},' %
              (r['addr'], r['name'], lib.upper(), r['conv'], r['args'], r['x87_in'], r['x87_out'],
               ' | '.join(bits) if bits else '0', method))
    w('};')
    w('inline constexpr size_t SDK_PLAN_COUNT = sizeof(SDK_PLAN) / sizeof(SDK_PLAN[0]);')
    w('')
    w('// The generator refuses collisions; this catches a hand edit.')
    w('constexpr bool sdk_plan_addresses_unique()')
    w('{')
    w('    for (size_t i = 0; i < SDK_PLAN_COUNT; i++)')
    w('        for (size_t j = i + 1; j < SDK_PLAN_COUNT; j++)')
    w('            if (SDK_PLAN[i].addr == SDK_PLAN[j].addr) return false;')
    w('    return true;')
    w('}')
    w('static_assert(sdk_plan_addresses_unique(), "two stand-in entries share a guest address");')
    w('')
    return '\n'.join(out)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--check', action='store_true', help='fail on a collision or a stale header; write nothing')
    p.add_argument('--plan', default=os.path.join(ROOT, 'title/sdk/sdk_plan.tsv'))
    p.add_argument('--reserved', default=os.path.join(ROOT, 'title/sdk/sdk_plan_reserved.tsv'))
    p.add_argument('--entries', default=os.path.join(ROOT, 'title/guest_entries.tsv'))
    p.add_argument('--addresses', default=os.path.join(ROOT, 'title/title_addresses.h'))
    p.add_argument('--out', default=os.path.join(ROOT, 'title/sdk/sdk_plan.h'))
    p.add_argument('--stamp', help='with --check: touch this file on success')
    args = p.parse_args(argv)
    try:
        libraries, by_name = build(args.plan, args.reserved, args.entries, args.addresses)
    except PlanError as e:
        sys.stderr.write('stand-in address plan: %s\n' % e)
        return 1
    return write_or_check(render(libraries, by_name), args.out, args.check, args.stamp, 'stand-in address plan',
                          'scripts/gen_sdk_plan.py')


def write_or_check(text, out, check, stamp, what, script):
    """Writes a generated header when it changed; with check, only compares
    (and touches stamp when it is current). Returns the exit code."""
    old = ''.join(read_lines(out)) if os.path.exists(out) else None
    if check:
        if old != text:
            sys.stderr.write('%s: %s is stale; run %s\n' % (what, out, script))
            return 1
        if stamp:
            with open(stamp, 'w') as f:
                f.write('ok\n')
        return 0
    if old != text:
        with open(out, 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)
        print('wrote %s' % out)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
