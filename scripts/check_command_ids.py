#!/usr/bin/env python3
"""Fails when two command ids of the program share a number.

Command ids (`ID_<NAME> = <number>`) live in resources/CommandIds.h and in the
headers of the subsystems that add their own. The registry routes a command by
its number, so two commands on one number would run each other's handler.
"""
import os
import re
import sys

SOURCE_FOLDERS = ("resources", "platform", "math", "app", "document", "view2d", "volume", "preprocessing",
                  "statistics", "surface", "scripting", "shell")
ID_PATTERN = re.compile(r"\b(ID_[A-Z0-9_]+)\s*=\s*(\d+)\b")


def main(root):
    seen = {}
    problems = []
    files = 0
    for folder in SOURCE_FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if not name.endswith(".h"):
                    continue
                path = os.path.join(dirpath, name)
                files += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line_no, line in enumerate(f, 1):
                        for ident, number in ID_PATTERN.findall(line):
                            where = "%s:%d" % (os.path.relpath(path, root), line_no)
                            other = seen.get(number)
                            if other and other[0] != ident:
                                problems.append("%s: %s = %s is also %s (%s)" % (where, ident, number, other[0], other[1]))
                            else:
                                seen.setdefault(number, (ident, where))
    for p in problems:
        print(p)
    print("%d headers checked, %d command ids, %d shared numbers" % (files, len(seen), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
