#!/usr/bin/env python3
"""Mutation testing of the program proper: finds behaviour the tests do not pin.

Makes a seeded sample of small faults ("mutants") in src/{shell,config,display,
fonts,dialogs,reader}: an operator swapped, an integer constant moved by one,
a statement deleted, a return value replaced. Each mutant is applied to a copy
of the source tree, built incrementally (kw and the test binaries used) and put through
the program proper's tests and the two oracles, each under a timeout; a mutant
that no test fails "survives" and is listed with its file and line. A mutant
that does not compile is counted apart.

The working tree is never written: the sources are copied (only files that
changed since the last run are copied again, so builds stay incremental) into
WORK/tree and built in WORK/build. The copy's file is put back after every
mutant, also on Ctrl-C or an error, and every run starts by bringing the copy
back in line with the working tree.

    scripts/mutate.py                      # 150 mutants, seed 1
    scripts/mutate.py --count 40 --seed 7
    scripts/mutate.py --only 12,87         # again, mutants 12 and 87 of that sample
    scripts/mutate.py --list               # the sample, without building
    scripts/mutate.py --sanitize           # built with ASan and UBSan (slower)
    scripts/mutate.py --at src/fonts/font_table.cpp:25 "<" "<="   # a mutant of one's own

Run by hand, not in CI: a survivor is a question (can this change behaviour?),
not a score. The result is written to WORK/last-run.txt.
"""

import argparse
import fcntl
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["shell", "config", "display", "fonts", "dialogs", "reader"]
# The tests run against each mutant: the program proper's own, the runs of the
# real binary and the fault injection, in the order they usually fail first.
TEST_FOLDERS = FOLDERS + ["e2e", "robustness"]
# Each folder of tests is one binary, kw_<folder>_tests in tests/<folder>.
TEST_TARGETS = ["kw_%s_tests" % f for f in TEST_FOLDERS]

# --- Reading the sources -----------------------------------------------------


def mask(text):
    """The text with comments, string and character literals and preprocessor
    lines blanked out (newlines kept), so that positions stay the same."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line (with its continuations).
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out[i] = " "
                    i += 2
                    continue
                out[i] = " "
                i += 1
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c not in " \t":
            line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out[i] = " "
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            for k in range(i, end):
                if text[k] != "\n":
                    out[k] = " "
            i = end
            continue
        if c == '"' or c == "'":
            # The quotes stay; what is between them is blanked.
            k = i + 1
            while k < n and text[k] != c and text[k] != "\n":
                k += 2 if text[k] == "\\" else 1
            for j in range(i + 1, min(k, n)):
                out[j] = " "
            i = k + 1
            continue
        i += 1
    return "".join(out)


# Operators and what each may become. Binary operators are taken only with a
# blank on both sides, as the code is formatted: that leaves out template
# brackets (static_cast<int>), pointers and references (char* p, T&&), unary
# minus and dereference.
SWAPS = {
    "<": ["<=", ">"], "<=": ["<", ">"], ">": [">=", "<"], ">=": [">", "<"],
    "==": ["!="], "!=": ["=="], "&&": ["||"], "||": ["&&"],
    "+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["/"],
    "<<": [">>"], ">>": ["<<"], "&": ["|"], "|": ["&"], "^": ["|"],
    "+=": ["-="], "-=": ["+="], "|=": ["&="], "&=": ["|="],
}
UNSPACED = {"++": ["--"], "--": ["++"]}
OPERATOR_RE = re.compile(r"<<=|>>=|->|<<|>>|<=|>=|==|!=|&&|\|\||\+\+|--|\+=|-=|\*=|/=|%=|&=|\|=|\^="
                         r"|[<>+\-*/%&|^]")
NUMBER_RE = re.compile(r"(?<![\w.])(0[xX][0-9A-Fa-f]+|\d+)([uUlL]*)(?![\w.])")
RETURN_RE = re.compile(r"\breturn\s+(.+?);\s*$")
KEYWORDS = {"return", "break", "continue", "case", "default", "goto", "using", "namespace",
            "typedef", "template", "struct", "class", "enum", "union", "extern", "static_assert",
            "friend", "public", "private", "protected", "if", "for", "while", "switch", "do",
            "else", "sizeof", "delete", "new", "throw", "static", "const", "constexpr", "inline",
            "auto", "int", "char", "bool", "void", "unsigned", "signed", "long", "short",
            "operator"}
STATEMENT_RE = re.compile(r"^(?:\+\+|--|\*)?([A-Za-z_][\w:]*)(?:(?:\.|->)[A-Za-z_]\w*|\[[^\]]*\])*"
                          r"\s*(?:\(|=(?!=)|\+=|-=|\*=|/=|%=|&=|\|=|\^=|<<=|>>=|\+\+|--)")


class Mutant:
    def __init__(self, path, line, start, end, new, kind, before):
        self.path = path      # relative to the tree, e.g. src/reader/text_doc.cpp
        self.line = line      # 1-based
        self.start = start    # offsets in the file's text
        self.end = end
        self.new = new
        self.kind = kind
        self.before = before  # the text replaced
        self.id = 0
        self.col = 0

    def apply(self, text):
        return text[:self.start] + self.new + text[self.end:]

    def place(self, text):
        """Sets the column from `text`, the file's own."""
        self.col = self.start - text.rfind("\n", 0, self.start)

    def where(self):
        return "%s:%d:%d" % (self.path, self.line, self.col)

    def describe(self):
        new = self.new if self.new else "(deleted)"
        return "%s: %s -> %s" % (self.kind, self.before.strip(), new.strip())


def balanced(s):
    return s.count("(") == s.count(")") and s.count("[") == s.count("]")


def candidates(path, text):
    """Every mutant of one file, grouped by kind."""
    masked = mask(text)
    kinds = {"operator": [], "constant": [], "statement": [], "return": []}
    offset = 0
    lines = masked.split("\n")
    previous_code = ";"
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        # Operators.
        for m in OPERATOR_RE.finditer(line):
            op = m.group(0)
            a, b = m.start(), m.end()
            spaced = a > 0 and line[a - 1] == " " and b < len(line) and line[b] == " "
            choices = None
            if op in UNSPACED:
                choices = UNSPACED[op]
            elif spaced and op in SWAPS:
                choices = SWAPS[op]
            if choices:
                for new in choices:
                    kinds["operator"].append(
                        Mutant(path, number, offset + a, offset + b, new, "operator", op))
        # Integer constants, moved up or down by one.
        for m in NUMBER_RE.finditer(line):
            digits, suffix = m.group(1), m.group(2)
            value = int(digits, 16) if digits[:2].lower() == "0x" else int(digits)
            for moved in (value + 1, value - 1):
                if moved < 0:
                    continue
                new = ("0x%X" % moved if digits[:2].lower() == "0x" else str(moved)) + suffix
                kinds["constant"].append(Mutant(path, number, offset + m.start(), offset + m.end(),
                                                new, "constant", m.group(0)))
        # Returns replaced: a value initialised return ({} is 0, false, none
        # or an empty record), true and false swapped, 0 and 1 swapped.
        r = RETURN_RE.search(line)
        if r and balanced(r.group(1)):
            value = r.group(1).strip()
            new = {"true": "false", "false": "true", "0": "1", "1": "0", "-1": "0"}.get(value, "{}")
            if value not in ("{}", "nullptr"):
                a = offset + r.start(1)
                kinds["return"].append(Mutant(path, number, a, a + len(r.group(1)), new, "return",
                                              text[a:a + len(r.group(1))]))
        # Statements deleted: whole-line expression statements (calls,
        # assignments, increments) that begin after a complete statement or a
        # brace, so that deleting one never hands its place to the next line.
        m = STATEMENT_RE.match(stripped)
        if (m and stripped.endswith(";") and balanced(stripped) and m.group(1) not in KEYWORDS
                and previous_code[-1:] in (";", "{", "}")):
            a = offset + line.index(stripped[0])
            b = offset + len(line.rstrip())
            kinds["statement"].append(Mutant(path, number, a, b, "", "statement", text[a:b]))
        if stripped:
            previous_code = stripped
        offset += len(line) + 1
    return kinds


def source_files(tree):
    files = []
    for folder in FOLDERS:
        d = os.path.join(tree, "src", folder)
        for name in sorted(os.listdir(d)):
            if name.endswith((".cpp", ".h")):
                files.append(os.path.join("src", folder, name))
    return files


def sample(tree, count, seed, only_files=None):
    """A seeded sample: a kind chosen at random, then one of its mutants."""
    pools = {"operator": [], "constant": [], "statement": [], "return": []}
    texts = {}
    for path in source_files(tree):
        if only_files and not any(f in path for f in only_files):
            continue
        with open(os.path.join(tree, path), encoding="latin-1") as f:
            text = f.read()
        texts[path] = text
        for kind, found in candidates(path, text).items():
            pools[kind].extend(found)
    rng = random.Random(seed)
    chosen = []
    taken = set()
    while len(chosen) < count:
        kinds = [k for k in sorted(pools) if pools[k]]
        if not kinds:
            break
        pool = pools[rng.choice(kinds)]
        m = pool.pop(rng.randrange(len(pool)))
        site = (m.path, m.start, m.end)
        if site in taken:
            continue  # one mutant per place
        taken.add(site)
        chosen.append(m)
    for i, m in enumerate(chosen, 1):
        m.id = i
        m.place(texts[m.path])
    return chosen


def given(where, old, new):
    """The mutant named on the command line: the first `old` outside comments
    and literals on line `where` (FILE:LINE) replaced by `new`."""
    path, line = where.rsplit(":", 1)
    with open(os.path.join(ROOT, path), encoding="latin-1") as f:
        text = f.read()
    masked = mask(text)
    start = sum(len(l) + 1 for l in masked.split("\n")[:int(line) - 1])
    at = masked.find(old, start, start + len(masked.split("\n")[int(line) - 1]))
    if at < 0:
        sys.exit("%s: no %r on that line" % (where, old))
    m = Mutant(path, int(line), at, at + len(old), new, "given", old)
    m.place(text)
    return m


# --- The copy of the tree ----------------------------------------------------


def tree_files():
    out = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT,
                         check=True, stdout=subprocess.PIPE).stdout.decode()
    return [p for p in out.split("\0") if p and os.path.isfile(os.path.join(ROOT, p))]


def sync_tree(tree):
    """Brings the copy in line with the working tree, touching only what differs."""
    wanted = set(tree_files())
    copied = 0
    for rel in wanted:
        src, dst = os.path.join(ROOT, rel), os.path.join(tree, rel)
        with open(src, "rb") as f:
            data = f.read()
        if os.path.isfile(dst):
            with open(dst, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(dst, "wb") as f:
            f.write(data)
        shutil.copymode(src, dst)
        copied += 1
    for base, _, names in os.walk(tree):
        for name in names:
            rel = os.path.relpath(os.path.join(base, name), tree)
            if rel not in wanted:
                os.remove(os.path.join(base, name))
    return copied


# --- Building and testing ----------------------------------------------------


class Timeout(Exception):
    pass


def run(cmd, timeout, cwd=None, env=None, log=None):
    """Runs cmd in a process group of its own; its exit status, or Timeout
    (the whole group killed)."""
    with open(log or os.devnull, "wb") as out:
        p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True)
        try:
            return p.wait(timeout=timeout)
        except BaseException:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
            raise


class Suite:
    def __init__(self, tree, build, timeout):
        self.build = build
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(build, "test-data-home"))
        kw = os.path.join(build, "kw")
        oracle = os.path.join(tree, "tests", "oracle")
        self.steps = [
            ("unit " + folder, [os.path.join(build, "tests", folder, "kw_%s_tests" % folder),
                                "--gtest_brief=1"], env)
            for folder in TEST_FOLDERS
        ] + [
            ("layout_oracle", [sys.executable, os.path.join(oracle, "run_oracle.py"), "--kw", kw,
                               "--cases", "200", "--seed", "1", "--jobs", "4", "--real",
                               os.path.join(build, "dos")], env),
            ("screen_oracle", [sys.executable, os.path.join(oracle, "compare_screens.py"), kw], env),
        ]
        self.timeout = timeout

    def first_failure(self, log):
        """The name of the first step that fails, or none when all pass."""
        for name, cmd, env in self.steps:
            try:
                status = run(cmd, self.timeout, cwd=self.build, env=env, log=log)
            except subprocess.TimeoutExpired:
                return name + " (timeout)"
            if status != 0:
                return name
        return None


def build(build_dir, jobs, log, targets=["kw"] + TEST_TARGETS, timeout=900):
    cmd = ["cmake", "--build", build_dir, "-j", str(jobs), "--target"] + list(targets)
    try:
        return run(cmd, timeout, log=log) == 0
    except subprocess.TimeoutExpired:
        return False


def compile_failed(log):
    """Whether the build log shows the compiler or the linker refusing."""
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return re.search(r": (fatal )?error: |undefined reference|ld returned", text) is not None


# --- The run -----------------------------------------------------------------


def interrupt(signum, frame):
    raise KeyboardInterrupt


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--count", type=int, default=150, help="mutants in the sample (150)")
    ap.add_argument("--seed", type=int, default=1, help="seed of the sample (1)")
    ap.add_argument("--only", help="comma-separated ids of the sample to run")
    ap.add_argument("--files", nargs="*", help="mutate only paths containing one of these")
    ap.add_argument("--at", nargs=3, action="append", metavar=("FILE:LINE", "OLD", "NEW"),
                    help="instead of the sample: OLD replaced by NEW on that line (repeatable)")
    ap.add_argument("--list", action="store_true", help="print the sample and stop")
    ap.add_argument("--sanitize", action="store_true", help="build with ASan and UBSan")
    ap.add_argument("--work", help="working folder (build-mutate, or build-mutate-asan)")
    ap.add_argument("--jobs", type=int, default=5, help="build jobs (5)")
    ap.add_argument("--timeout", type=int, default=60, help="seconds per test step (60)")
    args = ap.parse_args()

    work = os.path.abspath(args.work or os.path.join(
        ROOT, "build-mutate-asan" if args.sanitize else "build-mutate"))
    tree = os.path.join(work, "tree")
    build_dir = os.path.join(work, "build")
    # The sample is drawn from the working tree, which the copy matches.
    if args.at:
        mutants = [given(*at) for at in args.at]
        for i, m in enumerate(mutants, 1):
            m.id = i
    else:
        mutants = sample(ROOT, args.count, args.seed, args.files)
    if args.only:
        ids = {int(x) for x in args.only.split(",") if x.strip()}
        mutants = [m for m in mutants if m.id in ids]
    if args.list:
        for m in mutants:
            print("%3d  %s  %s" % (m.id, m.where(), m.describe()))
        return 0

    os.makedirs(tree, exist_ok=True)
    # One run at a time in a working folder: two would build and mutate the
    # same copy.
    lock = open(os.path.join(work, "lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        print("another run is using %s" % work)
        return 2
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGHUP, interrupt)
    copied = sync_tree(tree)

    log = os.path.join(work, "step.log")
    print("copy of the tree in %s (%d files copied)" % (tree, copied), flush=True)
    # Warnings are not errors here: a mutant that leaves a variable unused is
    # still a mutant to test.
    cmd = ["cmake", "-S", tree, "-B", build_dir, "-DKW_WERROR=OFF", "-DKW_WEB=OFF",
           "-DKW_SANITIZE=" + ("ON" if args.sanitize else "OFF")]
    if run(cmd, 600, log=log) != 0:
        print("configure failed: see %s" % log)
        return 2
    # The default set-up (the layout oracle's fonts) once, then the baseline:
    # the unchanged program must pass every step.
    if not build(build_dir, args.jobs, log, ["kw", "kw_default_drive"] + TEST_TARGETS, 3600):
        print("the unchanged tree does not build: see %s" % log)
        return 2
    suite = Suite(tree, build_dir, args.timeout)
    failed = suite.first_failure(log)
    if failed:
        print("the unchanged tree fails %s: see %s" % (failed, log))
        return 2

    results = []  # (mutant, outcome, detail)
    started = time.time()
    try:
        for n, m in enumerate(mutants, 1):
            path = os.path.join(tree, m.path)
            with open(path, "rb") as f:
                original = f.read()
            text = original.decode("latin-1")
            try:
                with open(path, "wb") as f:
                    f.write(m.apply(text).encode("latin-1"))
                t0 = time.time()
                if not build(build_dir, args.jobs, log):
                    if compile_failed(log):
                        outcome, detail = "not compiled", ""
                        shutil.copyfile(log, os.path.join(work, "not-compiled-%d.log" % m.id))
                    else:
                        # It compiled, but a build step that runs the program
                        # proper failed: the tests need the default set-up,
                        # which kwtext (the reader) makes.
                        outcome, detail = "killed", "build"
                else:
                    failed = suite.first_failure(log)
                    outcome, detail = ("killed", failed) if failed else ("SURVIVED", "")
            finally:
                with open(path, "wb") as f:
                    f.write(original)
            results.append((m, outcome, detail))
            print("[%d/%d] #%d %-12s %-22s %s  %s  (%.0f s)" % (
                n, len(mutants), m.id, outcome, detail, m.where(), m.describe(),
                time.time() - t0), flush=True)
    except KeyboardInterrupt:
        print("interrupted: the copy's sources are restored", flush=True)
    finally:
        # Nothing of a mutant is left: the copy matches the working tree.
        sync_tree(tree)

    report = summarise(results, args, time.time() - started)
    print(report)
    with open(os.path.join(work, "last-run.txt"), "w") as f:
        f.write(report)
    return 0


def summarise(results, args, seconds):
    compiled = [r for r in results if r[1] != "not compiled"]
    killed = [r for r in compiled if r[1] == "killed"]
    survivors = [r for r in compiled if r[1] == "SURVIVED"]
    by_step = {}
    for _, _, detail in killed:
        by_step[detail] = by_step.get(detail, 0) + 1
    lines = [
        "mutation run: seed %d, %d mutants%s, %d min" % (
            args.seed, len(results), ", sanitizers" if args.sanitize else "", round(seconds / 60)),
        "  %d compiled, %d did not" % (len(compiled), len(results) - len(compiled)),
        "  %d killed (%s)" % (len(killed), ", ".join(
            "%s %d" % (k, v) for k, v in sorted(by_step.items(), key=lambda kv: -kv[1]))),
        "  %d survived:" % len(survivors),
    ]
    for m, _, _ in survivors:
        lines.append("    #%d %s  %s" % (m.id, m.where(), m.describe()))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.exit(main())
