#!/usr/bin/env python3
"""Tests of check_layers.py on small trees it builds: an include of title/
fails from every runtime layer below runtime/boot, sub-folders count as
their layer, a source outside every layer is reported, and a private header
is included only by its own layer's .cpp files."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# (file, the include it makes, expected fault or None)
CASES = [
    ('runtime/core/a.cpp', 'title/core/entries/platform.h', 'runtime/core may not include title'),
    ('runtime/kernel/memory/a.cpp', 'title/title_addresses.h', 'runtime/kernel may not include title'),
    ('runtime/gpu/a.cpp', 'title/game/x.h', 'runtime/gpu may not include title'),
    ('runtime/devices/a.cpp', 'title/sound/x.h', 'runtime/devices may not include title'),
    ('runtime/d3d8/a.cpp', 'title/gfx/x.h', 'runtime/d3d8 may not include title'),
    ('runtime/kernel/io/a.cpp', 'runtime/gpu/pfifo.h', 'runtime/kernel may not include runtime/gpu'),
    ('title/sdk/a.cpp', 'runtime/boot/boot.h', 'title may not include runtime/boot'),
    ('title/fighters/f01/a.cpp', 'title/game/entries/camera.h', None),
    ('title/core/a.cpp', 'runtime/kernel/callpath/kernel_bridge.h', None),
    ('runtime/boot/a.cpp', 'title/title_functions.h', None),
    ('runtime/kernel/sched/a.cpp', 'runtime/core/dispatch.h', None),
    ('runtime/newlayer/a.cpp', 'runtime/core/dispatch.h', 'runtime/newlayer/a.cpp is in no layer'),
    ('runtime/kernel/rtl/a.cpp', 'runtime/kernel/callpath/kernel_bridges_private.h', None),
    ('runtime/kernel/rtl/a.h', 'runtime/kernel/callpath/kernel_bridges_private.h', 'a private header is for'),
    ('runtime/devices/a.cpp', 'runtime/kernel/callpath/kernel_bridges_private.h', 'a private header is for'),
    ('title/core/a.cpp', 'runtime/kernel/callpath/kernel_bridges_private.h', 'a private header is for'),
]


def main():
    failed = 0
    for path, include, expect in CASES:
        with tempfile.TemporaryDirectory() as root:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full))
            with open(full, 'w') as f:
                f.write('#include "%s"\n' % include)
            faults = check_layers.check(root)
        ok = (not faults) if expect is None else (len(faults) == 1 and expect in faults[0])
        if not ok:
            print('FAIL %s including %s: expected %s, got %s' % (path, include, expect or 'no fault', faults))
            failed += 1
    print('layering checker: %d of %d cases as expected' % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
