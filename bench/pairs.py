#!/usr/bin/env python3
"""Times commands as whole processes in alternating pairs, so that a machine
that speeds up or slows down weighs on both sides of each ratio alike.

  pairs.py OUT.json RUNS WARMUP NAME=COMMAND... -- PAIR...

Each COMMAND is run through the shell with its output thrown away. Each PAIR
"A/B" runs A and B one after the other RUNS times (B first every other time),
after WARMUP runs of each; a command in no pair is timed RUNS times on its
own. OUT.json holds every command's times and every pair's ratios (A's time
over B's, so below 1 means A is faster).
"""
import json
import subprocess
import sys
import time


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main(argv):
    out, runs, warmup = argv[1], int(argv[2]), int(argv[3])
    rest = argv[4:]
    split = rest.index("--") if "--" in rest else len(rest)
    commands = dict(c.split("=", 1) for c in rest[:split])
    pairs = [p.split("/") for p in rest[split + 1:]]
    times = {name: [] for name in commands}
    ratios = {}
    for a, b in pairs:
        for _ in range(warmup):
            timed(commands[a])
            timed(commands[b])
        ratios[a + "/" + b] = []
        for i in range(runs):
            order = (a, b) if i % 2 == 0 else (b, a)
            t = {name: timed(commands[name]) for name in order}
            times[a].append(t[a])
            times[b].append(t[b])
            ratios[a + "/" + b].append(t[a] / t[b])
    for name in commands:
        if not times[name]:
            for _ in range(warmup):
                timed(commands[name])
            times[name] = [timed(commands[name]) for _ in range(runs)]
    with open(out, "w") as f:
        json.dump({"commands": commands, "times": times, "ratios": ratios}, f, indent=1)


if __name__ == "__main__":
    main(sys.argv)
