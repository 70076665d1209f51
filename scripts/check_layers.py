#!/usr/bin/env python3
"""Checks that includes go one way between the layers:
runtime/core <- runtime/kernel <- runtime/gpu, runtime/devices, runtime/d3d8
<- title <- runtime/boot; the tools and the shared settings table stand apart."""
import os
import re
import sys

# Layer of a path, and the layers it may include.
ALLOWED = {
    'common/settings': {'common/settings'},
    'runtime/core': {'runtime/core', 'common/settings'},
    'runtime/kernel': {'runtime/kernel', 'runtime/core', 'common/settings'},
    'runtime/gpu': {'runtime/gpu', 'runtime/kernel', 'runtime/core', 'common/settings'},
    'runtime/devices': {'runtime/devices', 'runtime/kernel', 'runtime/core', 'common/settings'},
    'runtime/d3d8': {'runtime/d3d8', 'runtime/gpu', 'runtime/kernel', 'runtime/core', 'common/settings'},
    'title': {'title', 'runtime/gpu', 'runtime/devices', 'runtime/d3d8', 'runtime/kernel', 'runtime/core',
              'common/settings'},
    'runtime/boot': None,  # the top: anything
    'tools/import': {'tools/import'},
    'tools/download': {'tools/download'},
    'tools/config': {'tools/config', 'common/settings'},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    for name in ALLOWED:
        if path == name or path.startswith(name + '/'):
            return name
    return None


def main(root):
    faults = 0
    for name, allowed in ALLOWED.items():
        if allowed is None:
            continue
        for dirpath, _, files in os.walk(os.path.join(root, name)):
            for f in files:
                if not f.endswith(('.h', '.cpp')):
                    continue
                full = os.path.join(dirpath, f)
                rel = os.path.relpath(full, root)
                with open(full, encoding='utf-8', errors='replace') as src:
                    for n, line in enumerate(src, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = layer_of(m.group(1))
                        if target and target not in allowed:
                            print('%s:%d includes %s (%s may not include %s)' % (rel, n, m.group(1), name, target))
                            faults += 1
    print('layering: %s' % ('ok' if not faults else '%d faults' % faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
