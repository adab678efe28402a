#!/usr/bin/env python3
"""Checks that the repository's folders include each other only downwards.

Every folder of the sources names the folders it builds on (the table
below); a folder may include its own files and those of every folder below
it, directly or through the folders in between. Any other `#include "..."`
of a repository folder is an arrow back up (or sideways, between folders
that do not build on each other) and is reported with its file and line.

Usage: include_layers.py [source-root]   (default: the folder above scripts/)
"""

import os
import re
import sys

# Each folder with the folders directly below it. The GUI tests' helpers lie
# at the bottom, so that any folder's tests may use them. The IDE is a tower:
# settings < editing < toolchain < workspace, and the installer another:
# volumes < setup < ui. Neither includes the other; the tools, the
# end-to-end tests and the benchmarks sit on top of whichever they drive.
LAYERS = {
    "tests/support": [],
    "platform": ["tests/support"],
    "artwork": ["platform"],
    "ide/settings": ["platform"],
    "ide/editing": ["ide/settings"],
    "ide/toolchain": ["ide/editing"],
    "ide/workspace": ["ide/toolchain", "artwork"],
    "ide": ["ide/workspace"],
    "install/volumes": ["platform"],
    "install/setup": ["install/volumes", "artwork"],
    "install/ui": ["install/setup"],
    "tools/standin_common": ["platform"],
    "tools/tmc": ["tools/standin_common", "ide/toolchain"],
    "tools/tmx": ["tools/standin_common", "ide/toolchain"],
    "tools/tesmoproj": ["ide/workspace"],
    "tools/tesmovol": ["install/volumes"],
    "tools/tesmodde": ["platform"],
    "tests/e2e": ["ide", "install/ui"],
    "bench/support": ["platform"],
    "bench/editing": ["bench/support", "ide"],
    "bench/open_project": ["bench/support", "ide"],
    "bench/recovery": ["bench/support", "ide"],
    "bench/startup": ["bench/support", "ide", "install/ui"],
    "bench/volumes": ["bench/support", "install/volumes"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def below(folder, seen=None):
    """Every folder that `folder` may include besides itself."""
    if seen is None:
        seen = set()
    for lower in LAYERS[folder]:
        if lower not in seen:
            seen.add(lower)
            below(lower, seen)
    return seen


def folder_of(path):
    """The declared folder that holds `path` (the longest that matches)."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in LAYERS:
            return candidate
    return None


def source_files(root):
    tops = sorted({f.split("/")[0] for f in LAYERS})
    for top in tops:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def check(root):
    faults = [f"{folder}: the table of layers puts it below itself" for folder in LAYERS if folder in below(folder)]
    tops = {f.split("/")[0] for f in LAYERS}
    for rel in source_files(root):
        own = folder_of(rel)
        if own is None:
            faults.append(f"{rel}: its folder is not in the table of layers")
            continue
        allowed = below(own) | {own}
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target.split("/")[0] not in tops:
                    continue  # a file beside it or a generated one
                theirs = folder_of(target)
                if theirs is None:
                    faults.append(f"{rel}:{number}: includes {target}, whose folder is not in the table of layers")
                elif theirs not in allowed:
                    faults.append(f"{rel}:{number}: includes {target} ({theirs}), which is not below {own}")
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) run against the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
