#!/usr/bin/env python3
"""Tests of scripts/gen_sdk_plan.py on small synthetic tables: synthetic
addresses step past every named address, and every kind of collision fails
the check (and so the build)."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SCRIPT = os.path.join(ROOT, 'scripts', 'gen_sdk_plan.py')
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
import gen_sdk_plan  # noqa: E402

ADDRESSES = ('inline constexpr guest_addr TITLE_DISPATCH_FIRST = 0x11000;\n'
             'inline constexpr guest_addr TITLE_DISPATCH_LAST = 0x2C7894;\n')
ENTRIES = ('[title/core/entries/platform.h]\n'
           '0x20B090\taudio_clip_probe\t\n'
           '0x278DBC\tguest_crt_ftol\t\n'
           '0x27A010\ttitle_routine\t\n')
RESERVED = ('range\tnote\n'
            '0x27A020\tnamed routine\n'
            '0x27A040-0x27A05F\tdata words\n')
GOOD_PLAN = ('[crt 0x27A000 0x27A100]\n'
             'guest_crt_ftol\t0x278DBC\tREGISTER\t0\t1\t0\t-\n'
             'guest_crt_new\t0x279A64\tCDECL\t1\t0\t0\t-\n'
             'guest_crt_rand\t-\tCDECL\t0\t0\t0\t-\n'
             'guest_crt_srand\t-\tCDECL\t1\t0\t0\t-\n'
             'guest_crt_floor\t-\tCDECL\t2\t0\t1\t-\n'
             'guest_crt_sprintf\t-\tCDECL\t2\t0\t0\tvariadic\n'
             '[xapi 0x20F000 0x20F100]\n'
             'sdk_xapi_mul_div\t-\tSTDCALL\t3\t0\t0\t-\n')


class GenSdkPlan(unittest.TestCase):
    def run_plan(self, plan, reserved=RESERVED, entries=ENTRIES, write_first=True):
        """Writes the tables, generates when asked, then runs --check.
        Returns (check exit code, stderr, header text or None)."""
        with tempfile.TemporaryDirectory() as d:
            paths = {}
            for name, text in (('plan', plan), ('reserved', reserved), ('entries', entries),
                               ('addresses', ADDRESSES)):
                paths[name] = os.path.join(d, name)
                with open(paths[name], 'w') as f:
                    f.write(text)
            out = os.path.join(d, 'sdk_plan.h')
            args = ['--plan', paths['plan'], '--reserved', paths['reserved'], '--entries', paths['entries'],
                    '--addresses', paths['addresses'], '--out', out]
            if write_first:
                subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True)
            r = subprocess.run([sys.executable, SCRIPT, '--check'] + args, capture_output=True, text=True)
            header = ''.join(gen_sdk_plan.read_lines(out)) if os.path.exists(out) else None
            return r.returncode, r.stderr, header

    def test_synthetic_addresses_skip_named_ones(self):
        code, err, header = self.run_plan(GOOD_PLAN)
        self.assertEqual(code, 0, err)
        # 0x27A010 is a title routine, 0x27A020 reserved, 0x27A040-0x27A05F a range.
        for name, addr in (('guest_crt_rand', 0x27A000), ('guest_crt_srand', 0x27A030),
                           ('guest_crt_floor', 0x27A060), ('guest_crt_sprintf', 0x27A070),
                           ('sdk_xapi_mul_div', 0x20F000)):
            self.assertIn('inline constexpr GuestEntry %s{0x%X};' % (name, addr), header)
        # A name the entry table already has is not defined twice; its header is included.
        self.assertNotIn('GuestEntry guest_crt_ftol', header)
        self.assertIn('#include "title/core/entries/platform.h"', header)
        self.assertIn('FN(guest_crt_floor, CDECL, 2)', header)
        self.assertIn('"guest_crt_sprintf", SDK_LIB_CRT, GUEST_CONV_CDECL, 2, 0, 0, SDK_PLAN_VARIADIC, nullptr, 0',
                      header)

    def test_collisions_fail_the_check(self):
        line = GOOD_PLAN.splitlines(True)
        cases = [
            ('a fixed address the entry table names otherwise',
             GOOD_PLAN.replace('guest_crt_new\t0x279A64', 'guest_crt_new\t0x20B090'), 'audio_clip_probe'),
            ('two fixed entries at one address',
             GOOD_PLAN + '[more 0x2B0000 0x2B0100]\nsdk_other\t0x279A64\tCDECL\t0\t0\t0\t-\n', 'collides'),
            ('a name listed twice', GOOD_PLAN + 'guest_crt_rand\t-\tCDECL\t0\t0\t0\t-\n', 'twice'),
            ('a name the entry table gives another address',
             GOOD_PLAN + 'title_routine\t-\tCDECL\t0\t0\t0\t-\n', 'already the name'),
            ('a block too small', ''.join(line[:1]).replace('0x27A100', '0x27A020') + ''.join(line[1:7]),
             'no free address'),
            ('a block outside the libraries\' code range',
             GOOD_PLAN.replace('[xapi 0x20F000 0x20F100]', '[xapi 0x100000 0x100100]'), 'no free address'),
            ('overlapping blocks',
             GOOD_PLAN.replace('[xapi 0x20F000 0x20F100]', '[xapi 0x27A080 0x27A200]'), 'overlap'),
            ('a fixed address outside the dispatch range',
             GOOD_PLAN.replace('guest_crt_new\t0x279A64', 'guest_crt_new\t0x2C8000'), 'outside the dispatch'),
            ('an unknown convention', GOOD_PLAN.replace('STDCALL', 'PASCAL'), 'unknown convention'),
            ('two methods in one slot',
             GOOD_PLAN + '[dm 0x2B6000 0x2B6100]\nm_a\t-\tSTDCALL\t1\t0\t0\tmethod=perf.7\n'
             'm_b\t-\tSTDCALL\t1\t0\t0\tmethod=perf.7\n', 'takes slot 7 of perf'),
            ('a method that is not stdcall',
             GOOD_PLAN + '[dm 0x2B6000 0x2B6100]\nm_a\t-\tCDECL\t1\t0\t0\tmethod=perf.7\n', 'a method is stdcall'),
        ]
        for why, plan, message in cases:
            code, err, _ = self.run_plan(plan)
            self.assertEqual(code, 1, why)
            self.assertIn(message, err, why)

    def test_a_stale_header_fails_the_check(self):
        code, err, _ = self.run_plan(GOOD_PLAN, write_first=False)
        self.assertEqual(code, 1)
        self.assertIn('stale', err)

    def test_the_project_plan_is_current(self):
        r = subprocess.run([sys.executable, SCRIPT, '--check'], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        libraries, _ = gen_sdk_plan.build(
            os.path.join(ROOT, 'title/sdk/sdk_plan.tsv'), os.path.join(ROOT, 'title/sdk/sdk_plan_reserved.tsv'),
            os.path.join(ROOT, 'title/guest_entries.tsv'), os.path.join(ROOT, 'title/title_addresses.h'))
        rows = [r for _, _, _, rs in libraries for r in rs]
        # The libraries' named entries: the address-only routines aside, except
        # the four that are also called by name.
        by_name = ('sdk_d3d_vertex_buffer_lock', 'sdk_dsound_do_work', 'sdk_xapi_get_system_time',
                   'sdk_xapi_exit_thread')
        named = [r for r in rows if r['name'].startswith('sdk_') and not r['name'].startswith('sdk_input_')
                 and (not r['fixed'] or r['name'] in by_name)]
        self.assertEqual(len(named), 121)
        crt = [r for r in rows if r['name'].startswith('guest_crt_')]
        self.assertEqual(len(crt), 17 + 10)  # 17 names, 4 address-only routines, 6 roles
        self.assertEqual(len([r for r in rows if r['fixed']]), 44)
        self.assertEqual(len([r for r in rows if 'method' in r['flags']]), 23)


if __name__ == '__main__':
    unittest.main()
