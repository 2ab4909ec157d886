#!/usr/bin/env python3
"""Checks that no code of src/ or tools/ writes a file by path outside the
safe file layer (src/host/safe_files.cpp) and the DOS drives' services that
stand on the same calls (src/host/host_dir.cpp, dos_drives.cpp): no fopen,
ofstream, creat, mkstemp or mkdtemp, no rename or mkdir by path, no library
call that writes a file by name, and no open(2) with a flag that writes.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
LAYER = {"src/host/safe_files.cpp", "src/host/host_dir.cpp", "src/host/dos_drives.cpp"}
FORBIDDEN = re.compile(
    r"\b(fopen|freopen|tmpfile|ofstream|fstream|creat|mkstemp|mkstemps|mkdtemp|mkdir|mkdirat|rename|renameat|"
    r"linkat|symlink|symlinkat|truncate|copy_file|create_directory|create_directories|create_symlink|"
    r"create_hard_link|resize_file|png_image_write_to_file|gzopen)\s*\(|"
    r"\bstd::(ofstream|fstream)\b|\b(fs|filesystem)::copy\s*\(")
OPEN_CALL = re.compile(r"\b(open|openat|OpenBeneath)\s*\(([^;]*)", re.S)
WRITE_FLAGS = re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(\\.|[^"\\])*"', '""', text)


def main():
    faults = []
    files = sorted(p for folder in ("src", "tools") for p in (ROOT / folder).rglob("*")
                   if p.suffix in (".cpp", ".h", ".c"))
    for path in files:
        rel = path.relative_to(ROOT).as_posix()
        if rel in LAYER:
            continue
        text = strip_comments(path.read_text(errors="replace"))
        for m in FORBIDDEN.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            faults.append(f"{rel}:{line}: {m.group(0).strip()} writes outside the safe file layer")
        for m in OPEN_CALL.finditer(text):
            if WRITE_FLAGS.search(m.group(2)):
                line = text.count("\n", 0, m.start()) + 1
                faults.append(f"{rel}:{line}: {m.group(1)} with a writing flag outside the safe file layer")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
