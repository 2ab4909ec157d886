#!/usr/bin/env python3
"""Lists the functions of C++ sources that are longer than a limit.

Usage: scripts/long_functions.py [--limit N] [paths...]   (default: src, 60)

A function is found by its shape in KW's formatting: a line ending in '{'
whose text since the previous statement holds a parameter list and is not a
control statement, up to the next line holding only '}' at the same indent.
The count is the lines from the signature's first line to the closing brace.
"""
import argparse
import pathlib
import re

CONTROL = re.compile(r"^\s*(\}\s*)?(if|for|while|switch|else|do|catch|try)\b")
NOT_FUNCTION = re.compile(r"^\s*(namespace|struct|class|union|enum|extern)\b|=\s*\{$|\[[^\]]*\]\s*\(")


def functions(path):
    lines = path.read_text(errors="replace").splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.endswith("{") and not CONTROL.match(line) and not NOT_FUNCTION.search(line):
            # The signature may start a few lines up.
            first = i
            while first > 0 and "(" not in line and first > i - 6:
                first -= 1
                line = lines[first] + " " + line
            # A constructor's initialiser list: the signature is the line above.
            while first > 0 and lines[first].lstrip().startswith(":"):
                first -= 1
            text = " ".join(s.strip() for s in lines[first:i + 1])
            if "(" in text and ")" in text and not CONTROL.match(lines[first]):
                indent = len(lines[first]) - len(lines[first].lstrip())
                end = next((j for j in range(i + 1, len(lines))
                            if lines[j] == " " * indent + "}" or
                            lines[j].startswith(" " * indent + "};")), None)
                if end is not None:
                    name = re.sub(r"\s*\(.*", "", text).split()[-1] if text.split() else "?"
                    yield name, first + 1, end - first + 1
                    i = end
        i += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("paths", nargs="*", default=["src"])
    args = parser.parse_args()
    found = []
    for root in args.paths:
        root = pathlib.Path(root)
        files = [root] if root.is_file() else sorted(
            p for p in root.rglob("*") if p.suffix in (".cpp", ".h"))
        for path in files:
            for name, line, length in functions(path):
                if length > args.limit:
                    found.append((length, f"{path}:{line}", name))
    for length, where, name in sorted(found, reverse=True):
        print(f"{length:4d}  {where}  {name}")


if __name__ == "__main__":
    main()
