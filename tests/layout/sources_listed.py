#!/usr/bin/env python3
"""Checks that every C++ source of src/, tools/, tests/ and bench/ is in its
folder's list.

The build takes each folder's sources from a list (src/*/sources.cmake, the
CMakeLists.txt of tools/, tests/ and bench/), not from a glob: a file that no list
names would not be built, and a test file that no list names would never run.
A source is listed when its folder's sources.cmake or CMakeLists.txt names it.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def listed_names(folder):
    names = set()
    for name in ("sources.cmake", "CMakeLists.txt"):
        path = folder / name
        if path.exists():
            text = re.sub(r"#.*", "", path.read_text())
            names.update(re.findall(r"[\w./-]+\.cpp\b", text))
    return {pathlib.PurePosixPath(n).name for n in names}


def main():
    faults = []
    sources = sorted(p for top in ("src", "tools", "tests", "bench") for p in (ROOT / top).rglob("*.cpp"))
    for path in sources:
        rel = path.relative_to(ROOT).as_posix()
        if path.name not in listed_names(path.parent):
            faults.append(f"{rel}: no list of its folder names it (sources.cmake or CMakeLists.txt)")
    for fault in faults:
        print(fault)
    print(f"{len(sources)} sources checked, {len(faults)} not listed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
