#!/usr/bin/env python3
"""Checks that the includes of src/ and tools/ and the imports of web/ run
down the floors, never up.

Floors, bottom to top: the seam (machine), the program proper (config,
display, fonts, dialogs, reader, shell, in that order), and the PC's side:
the host (host), the text converter (convert), the reader's pages for the PC
side (pages), the book import (books), the frontends and the launcher; the
command-line tools (tools/) stand on top. A folder may include its own headers
and those of the floors below it; within the program proper a subsystem
includes only those before it, except the design's one cross-tie (the
text-font list is a selection list). The PC's side reaches the program proper
only through its entry point, shell/startup.h, and its file formats
(fonts/font_format.h, reader/page_index_format.h), except the reader's pages
for the PC side and the tools, which lay pages out with the reader's own code.

The web page's modules (web/*.js) have floors of their own, bottom to top as
WEB_FLOORS lists them: a module imports only modules on the floors below it.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROPER = ["config", "display", "fonts", "dialogs", "reader", "shell"]
CROSS_TIES = {("fonts", "dialogs/select_list.h")}
# The PC's side, bottom to top.
PC_SIDE = ["machine", "host", "convert", "pages", "books", "frontends", "launcher"]
# Those of the PC's side that lay pages out with the program proper's own code.
LAYS_PAGES = {"pages"}
# The program proper's file formats, which the PC's side reads and writes too.
FORMATS = {"fonts/font_format.h", "reader/page_index_format.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The web page's modules, bottom to top; the service worker stands apart and
# imports nothing.
WEB_FLOORS = ["kw-books.js", "storage.js", "input.js", "books.js", "kw.js"]
WEB_APART = {"sw.js"}
IMPORT = re.compile(r"""^\s*import\s+(?:[^'";]*?\s+from\s+)?['"]([^'"]+)['"]"""
                    r"""|^\s*export\s+[^'";]*?\s+from\s+['"]([^'"]+)['"]"""
                    r"""|\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)""", re.M)


def folder_of(path):
    rel = path.relative_to(ROOT).parts
    if rel[0] == "src":
        return rel[1]
    return "tools/" + rel[1]


def allowed(src, target):
    """None when `src` may include `target`, else the reason it may not."""
    top = target.split("/")[0]
    if src == "machine":
        return None if top == "machine" else "the seam includes nothing above it"
    if src in PROPER:
        if top == "machine" or top == src:
            return None
        if top in PROPER and PROPER.index(top) < PROPER.index(src):
            return None
        if (src, target) in CROSS_TIES:
            return None
        return "the program proper includes only the seam and the subsystems below"
    if top in PROPER:
        if target == "shell/startup.h" or target in FORMATS or src in LAYS_PAGES or \
                src.startswith("tools/"):
            return None
        return "the PC's side reaches the program proper only through its entry point"
    if src in PC_SIDE:
        if top in PC_SIDE and PC_SIDE.index(top) <= PC_SIDE.index(src):
            return None
        return "a floor of the PC's side includes only itself and what lies below"
    if src.startswith("tools/"):
        if top in PC_SIDE or top == src[6:] or top in ("common", "kwfont", "kwtext"):
            return None
        return "tools include the PC's side and the tools"
    return "unknown folder"


def web_faults(path):
    """The imports of web module `path` that go against the web's floors."""
    name = path.name
    if name not in WEB_FLOORS and name not in WEB_APART:
        return [f"web/{name}: a module of the page on no floor (tests/layout/include_floors.py)"]
    faults = []
    for match in IMPORT.finditer(path.read_text(errors="replace")):
        target = next(g for g in match.groups() if g).removeprefix("./")
        if name in WEB_APART:
            faults.append(f"web/{name}: imports {target}: the service worker imports nothing")
        elif target not in WEB_FLOORS:
            faults.append(f"web/{name}: imports {target}: not a module of the page")
        elif WEB_FLOORS.index(target) >= WEB_FLOORS.index(name):
            faults.append(f"web/{name}: imports {target}: a module imports only the floors below")
    return faults


def main():
    faults = []
    files = sorted(list((ROOT / "src").rglob("*.[ch]pp")) + list((ROOT / "src").rglob("*.h")) +
                   list((ROOT / "tools").rglob("*.[ch]pp")) + list((ROOT / "tools").rglob("*.h")))
    for path in files:
        src = folder_of(path)
        if src == "machine" and "main" in INCLUDE.sub("", path.read_text()) and \
                re.search(r"\bint\s+main\s*\(", path.read_text()):
            faults.append(f"{path.relative_to(ROOT)}: the seam holds no main")
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            reason = allowed(src, target)
            if reason:
                faults.append(f"{path.relative_to(ROOT)}: includes {target}: {reason}")
    web = sorted((ROOT / "web").glob("*.js"))
    for path in web:
        faults.extend(web_faults(path))
    for fault in faults:
        print(fault)
    print(f"{len(files) + len(web)} files checked, {len(faults)} includes against the floors")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
