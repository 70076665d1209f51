#!/usr/bin/env python3
"""Tests of scripts/gen_gfx_plan.py on small synthetic tables: planned
addresses step past every address named elsewhere, and every kind of
collision fails the check (and so the build)."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SCRIPT = os.path.join(ROOT, 'scripts', 'gen_gfx_plan.py')

ADDRESSES = ('inline constexpr guest_addr TITLE_DISPATCH_FIRST = 0x11000;\n'
             'inline constexpr guest_addr TITLE_DISPATCH_LAST = 0x2C7894;\n')
ENTRIES = ('[title/gfx/entries/graphics_api.h]\n'
           '0x28A010\ttex_get\tgfx_texture_get\n')
RESERVED = ('range\tnote\n'
            '0x28A030-0x28A04F\tdata words\n')
SDK_PLAN = ('[crt 0x27A000 0x27A100]\n'
            'guest_crt_rand\t-\tCDECL\t0\t0\t0\t-\n'
            '[title 0x28A060 0x28A061]\n'
            'sys_return_zero\t0x28A060\tCDECL\t0\t0\t0\ttitle\n')
GOOD_PLAN = '[gfx 0x28A000 0x28A100]\na\nb\nc\nd\n'


def run_plan(plan, sdk_plan=SDK_PLAN, entries=ENTRIES, then_add=''):
    """Generates, appends then_add to the plan, then checks. Returns (check
    exit code, stderr, header or None)."""
    with tempfile.TemporaryDirectory() as d:
        paths = {}
        for name, text in (('plan', plan), ('sdk-plan', sdk_plan), ('reserved', RESERVED), ('entries', entries),
                           ('addresses', ADDRESSES)):
            paths[name] = os.path.join(d, name)
            with open(paths[name], 'w') as f:
                f.write(text)
        out = os.path.join(d, 'gfx_plan.h')
        args = ['--out', out] + [x for k, v in paths.items() for x in ('--' + k, v)]
        subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True)
        with open(paths['plan'], 'a') as f:
            f.write(then_add)
        r = subprocess.run([sys.executable, SCRIPT, '--check'] + args, capture_output=True, text=True)
        header = open(out).read() if os.path.exists(out) else None
        return r.returncode, r.stderr, header


class GenGfxPlan(unittest.TestCase):
    def test_addresses_step_past_named_ones(self):
        code, err, header = run_plan(GOOD_PLAN)
        self.assertEqual(code, 0, err)
        # 0x28A010 is a named entry, 0x28A030-0x28A04F reserved, 0x28A060 a stand-in.
        for name, addr in (('a', 0x28A000), ('b', 0x28A020), ('c', 0x28A050), ('d', 0x28A070)):
            self.assertIn('inline constexpr GuestEntry %s{0x%X};' % (name, addr), header)
            self.assertIn('{0x%X, "%s"},' % (addr, name), header)

    def test_collisions_fail(self):
        cases = (
            ('a name of the entry table', '[gfx 0x28A000 0x28A100]\ngfx_texture_get\n', SDK_PLAN, 'already the name'),
            ('a stand-in name', '[gfx 0x28A000 0x28A100]\nguest_crt_rand\n', SDK_PLAN, 'already a stand-in'),
            ('a name twice', '[gfx 0x28A000 0x28A100]\na\na\n', SDK_PLAN, 'listed twice'),
            ('a full block', '[gfx 0x28A000 0x28A020]\na\nb\n', SDK_PLAN, 'no free address'),
            ('outside the dispatch range', '[gfx 0x2C7800 0x2C8000]\na\n', SDK_PLAN, 'outside the dispatch range'),
            ('over a stand-in block', '[gfx 0x27A080 0x27A200]\na\n', SDK_PLAN, 'overlaps the stand-in block'),
            ('a row before any block', 'a\n', SDK_PLAN, 'before the first'),
        )
        for what, plan, sdk_plan, message in cases:
            with self.subTest(what):
                code, err, _ = run_plan(plan, sdk_plan)
                self.assertEqual(code, 1)
                self.assertIn(message, err)

    def test_a_stale_header_fails_the_check(self):
        code, err, _ = run_plan(GOOD_PLAN, then_add='e\n')
        self.assertEqual(code, 1)
        self.assertIn('stale', err)


if __name__ == '__main__':
    unittest.main()
