#!/usr/bin/env python3
"""Lists the functions of C++ and JavaScript sources that are longer than a
limit.

Usage: scripts/long_functions.py [--limit N] [paths...]   (default: src web, 60)

A function is found by its shape in KW's formatting: a line ending in '{'
whose text since the previous statement holds a parameter list and is not a
control statement, up to the next line holding only '}' at the same indent
(in JavaScript, a line at that indent that starts with '}': "})();", "},").
JavaScript's arrow functions whose body is a block count as functions.
The count is the lines from the signature's first line to the closing brace.
"""
import argparse
import pathlib
import re

CONTROL = re.compile(r"^\s*(\}\s*)?(if|for|while|switch|else|do|catch|try|finally)\b")
NOT_FUNCTION = re.compile(r"^\s*(export\s+)?(namespace|struct|class|union|enum|extern)\b|=\s*\{$|\[[^\]]*\]\s*\(")


JS_SUFFIXES = (".js", ".mjs")
SUFFIXES = (".cpp", ".h") + JS_SUFFIXES


def closes(line, indent, js):
    """True when `line` closes a block opened at `indent`."""
    if js:
        return line.startswith(" " * indent + "}") and \
            (len(line) == indent or line[indent] == "}") and \
            not line[indent:].startswith("} else") and not line[indent:].startswith("} catch") \
            and not line[indent:].startswith("} finally")
    return line == " " * indent + "}" or line.startswith(" " * indent + "};")


def functions(path):
    js = path.suffix in JS_SUFFIXES
    lines = path.read_text(errors="replace").splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        arrow = js and line.endswith("=> {")
        if line.endswith("{") and not CONTROL.match(line) and \
                (arrow or not NOT_FUNCTION.search(line)):
            # The signature may start a few lines up.
            first = i
            while first > 0 and "(" not in line and first > i - 6:
                first -= 1
                line = lines[first] + " " + line
            # A JavaScript statement broken over lines: it starts where the
            # line above ends it.
            while js and first > 0 and lines[first - 1].rstrip().endswith(
                    ("(", "||", "&&", ",", "+", "?", ":", "=")):
                first -= 1
            # A constructor's initialiser list: the signature is the line above.
            while first > 0 and lines[first].lstrip().startswith(":"):
                first -= 1
            text = " ".join(s.strip() for s in lines[first:i + 1])
            if "(" in text and ")" in text and not CONTROL.match(lines[first]):
                indent = len(lines[first]) - len(lines[first].lstrip())
                end = next((j for j in range(i + 1, len(lines))
                            if closes(lines[j], indent, js)), None)
                if end is not None:
                    words = re.sub(r"\s*\(.*", "", text).split()
                    name = words[-1] if words else "?"
                    if arrow:
                        name = re.sub(r"^\s*(const|let|var)\s+", "", text).split("=")[0].strip() \
                            or "(arrow)"
                    yield name, first + 1, end - first + 1
                    # JavaScript's functions hold functions of their own:
                    # those are looked at too.
                    if not js:
                        i = end
        i += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("paths", nargs="*", default=["src", "web"])
    args = parser.parse_args()
    found = []
    for root in args.paths:
        root = pathlib.Path(root)
        files = [root] if root.is_file() else sorted(
            p for p in root.rglob("*") if p.suffix in SUFFIXES)
        for path in files:
            for name, line, length in functions(path):
                if length > args.limit:
                    found.append((length, f"{path}:{line}", name))
    for length, where, name in sorted(found, reverse=True):
        print(f"{length:4d}  {where}  {name}")


if __name__ == "__main__":
    main()
