#!/usr/bin/env python3
"""Checks the order of the libraries: no source file includes a header of a
folder that comes later in the order. Prints every upward include and exits
with 1 when there is one.

    python3 scripts/check_layers.py [SOURCE_DIR]
"""
import os
import re
import sys

# The order of the libraries, lowest first (docs/ARCHITECTURE.md).
ORDER = ['resources', 'platform', 'math', 'app', 'document', 'view2d', 'volume',
         'preprocessing', 'statistics', 'surface', 'scripting', 'app/shell']
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer(path):
    """Index of the folder a repository path belongs to, or None."""
    if path.startswith('app/shell/'):
        return ORDER.index('app/shell')
    top = path.split('/')[0]
    return ORDER.index(top) if top in ORDER else None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    upward = []
    files = 0
    for folder in ORDER:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            rel_dir = os.path.relpath(dirpath, root)
            if folder == 'app' and rel_dir.startswith(os.path.join('app', 'shell')):
                continue
            for name in sorted(filenames):
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(rel_dir, name).replace(os.sep, '/')
                own = layer(path)
                files += 1
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if '/' not in target:
                            target = os.path.normpath(os.path.join(os.path.dirname(path), target)).replace(os.sep, '/')
                        other = layer(target)
                        if other is not None and own is not None and other > own:
                            upward.append(f'{path}:{number}: includes {target} ({ORDER[other]} is above {ORDER[own]})')
    for line in upward:
        print(line)
    print(f'{files} files checked, {len(upward)} upward includes')
    return 1 if upward else 0


if __name__ == '__main__':
    sys.exit(main())
