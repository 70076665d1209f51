#!/usr/bin/env python3
"""Checks that includes go one way between the layers:
runtime/core <- runtime/kernel <- runtime/gpu, runtime/devices, runtime/d3d8
<- title <- runtime/boot; the tools and the shared settings table stand apart.
A layer covers its sub-folders (runtime/kernel/memory, title/game/entries);
a source file under runtime/ or title/ outside every known layer is a fault,
so a new folder is placed in the order before it is used. A header named
*_private.h is included only by .cpp files of its own layer."""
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
# Folders whose every source must belong to a layer.
COVERED = ('runtime', 'title', 'common', 'tools')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE = ('.h', '.cpp', '.inl')


def layer_of(path):
    for name in ALLOWED:
        if path == name or path.startswith(name + '/'):
            return name
    return None


def check(root):
    faults = []
    for top in COVERED:
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith(SOURCE):
                    continue
                full = os.path.join(dirpath, f)
                rel = os.path.relpath(full, root).replace(os.sep, '/')
                name = layer_of(rel)
                if name is None:
                    faults.append('%s is in no layer (add its folder to scripts/check_layers.py)' % rel)
                    continue
                allowed = ALLOWED[name]
                if allowed is None:
                    continue
                with open(full, encoding='utf-8', errors='replace') as src:
                    for n, line in enumerate(src, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = layer_of(m.group(1))
                        if target and target not in allowed:
                            faults.append('%s:%d includes %s (%s may not include %s)' %
                                          (rel, n, m.group(1), name, target))
                        elif m.group(1).endswith('_private.h') and (target != name or not f.endswith('.cpp')):
                            faults.append('%s:%d includes %s (a private header is for the sources of %s)' %
                                          (rel, n, m.group(1), target))
    return faults


def main(root):
    faults = check(root)
    for f in faults:
        print(f)
    print('layering: %s' % ('ok' if not faults else '%d faults' % len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
