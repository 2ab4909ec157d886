#!/usr/bin/env python3
"""Turns the raw results of bench/run.sh into the figures, their ratios and a
plot of layout time against text size.

  report.py RESULTS_DIR [--update-docs PERFORMANCE_MD] [--svg FILE]

Prints the tables (Markdown) on standard output. With --update-docs the part
of PERFORMANCE_MD between the lines "<!-- results -->" and "<!-- /results -->"
is replaced by them; --svg writes the plot.
"""
import json
import math
import os
import re
import sys

MB = 1e6


def read(res, name):
    with open(os.path.join(res, name)) as f:
        return f.read()


def exists(res, name):
    return os.path.exists(os.path.join(res, name))


def number(res, name):
    return float(read(res, name).split()[0])


def kwbench(res, name):
    """The figures kwbench prints: pages, bytes, seconds (median), MB/s, allocations."""
    text = read(res, name)
    out = {}
    for key in ("pages", "bytes", "seconds", "MB/s", "allocations"):
        m = re.search(r"^%s: ([0-9.]+)" % re.escape(key), text, re.M)
        if m:
            out[key] = float(m.group(1))
    return out


def hyperfine(res, name):
    data = json.loads(read(res, name))
    return {r["command"]: r for r in data["results"]}


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def fmt_ratio(x):
    return "%.2fx" % x


def svg_plot(points, path):
    """Log-log plot of seconds against MB, one series per font, with the line
    of cost proportional to size through each series' largest point."""
    w, h = 640, 420
    left, right, top, bottom = 70, 170, 40, 60
    xs = [p[0] for s in points.values() for p in s]
    ys = [p[1] for s in points.values() for p in s]
    x0, x1 = math.floor(math.log10(min(xs))), math.ceil(math.log10(max(xs)))
    y0, y1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))
    if x1 == x0:
        x1 += 1
    if y1 == y0:
        y1 += 1

    def px(x):
        return left + (math.log10(x) - x0) / (x1 - x0) * (w - left - right)

    def py(y):
        return h - bottom - (math.log10(y) - y0) / (y1 - y0) * (h - top - bottom)

    colours = ["#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad"]
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
        'viewBox="0 0 %d %d" font-family="sans-serif" font-size="12">' % (w, h, w, h),
        '<rect width="100%" height="100%" fill="white"/>',
        '<text x="%d" y="22" font-size="14" font-weight="bold">'
        "KW layout time against text size (log-log)</text>" % left,
    ]
    for e in range(x0, x1 + 1):
        x = px(10 ** e)
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>'
                   % (x, top, x, h - bottom))
        label = ("%g MB" % 10 ** e) if e >= 0 else ("%g MB" % 10 ** e)
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>'
                   % (x, h - bottom + 18, label))
    for e in range(y0, y1 + 1):
        y = py(10 ** e)
        out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>'
                   % (left, y, w - right, y))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%g s</text>'
                   % (left - 6, y + 4, 10 ** e))
    out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#444"/>'
               % (left, top, w - left - right, h - top - bottom))
    out.append('<text x="%d" y="%d" text-anchor="middle">text size</text>'
               % ((left + w - right) // 2, h - 18))
    out.append('<text x="16" y="%d" transform="rotate(-90 16 %d)" text-anchor="middle">'
               "median layout time</text>" % ((top + h - bottom) // 2, (top + h - bottom) // 2))
    legend_y = top + 10
    for i, (name, series) in enumerate(points.items()):
        c = colours[i % len(colours)]
        series = sorted(series)
        # Cost proportional to size, through the largest point.
        big_x, big_y = series[-1]
        lo_x = 10 ** x0
        out.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="%s" '
                   'stroke-dasharray="5,4" stroke-width="1"/>'
                   % (px(lo_x), py(big_y * lo_x / big_x), px(big_x), py(big_y), c))
        pts = " ".join("%.1f,%.1f" % (px(x), py(y)) for x, y in series)
        out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2"/>' % (pts, c))
        for x, y in series:
            out.append('<circle cx="%.1f" cy="%.1f" r="4" fill="%s"/>' % (px(x), py(y), c))
        out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"/>'
                   % (w - right + 12, legend_y, w - right + 32, legend_y, c))
        out.append('<text x="%d" y="%d">%s</text>' % (w - right + 38, legend_y + 4, name))
        legend_y += 20
    out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="#666" stroke-dasharray="5,4"/>'
               % (w - right + 12, legend_y, w - right + 32, legend_y))
    out.append('<text x="%d" y="%d">linear</text>' % (w - right + 38, legend_y + 4))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    res = argv[1]
    update = svg = None
    i = 2
    while i < len(argv):
        if argv[i] == "--update-docs":
            update = argv[i + 1]
            i += 2
        elif argv[i] == "--svg":
            svg = argv[i + 1]
            i += 2
        else:
            sys.exit("report.py: unknown argument " + argv[i])

    lines = []
    say = lines.append
    goals = []

    machine = read(res, "machine.txt").strip().splitlines()
    say("Measured " + "; ".join(machine) + ".")
    say("")

    # The default set-up's text fonts by their roles: "K FILE" a line.
    fonts = [l.split(None, 1) for l in read(res, "fonts.txt").strip().splitlines()]
    fonts = [(int(k), name.strip()) for k, name in fonts]
    label = {k: "%s (text font %d)" % (name.replace(".FNT", ""), k) for k, name in fonts}
    short = {k: name.replace(".FNT", "") for k, name in fonts}
    texts = {
        "book": "the King James Bible as the default set-up holds it (setup/make_bible.sh: "
                "a verse a paragraph under headings), ten copies, CR LF",
        "own": "the King James text as `bible -f \"Gen1:1-Rev22:21\"` prints it "
               "(a verse a line), ten copies, CR LF",
    }
    yard_names = {
        "fold": "`fold -s -w 40` (C.UTF-8)",
        "wc": "`wc -w` (C.UTF-8)",
        "wc-c": "`wc -w` (C)",
        "fmt": "`fmt -w 40` (C.UTF-8)",
    }

    # 1 and 2. Throughput and instructions, for each text.
    measured = {}
    for text in ("book", "own"):
        tp = json.loads(read(res, "throughput-%s.json" % text))
        times, ratios = tp["times"], tp["ratios"]
        size = number(res, "bytes-%s.txt" % text)
        med = {k: median(v) for k, v in times.items()}
        npairs = len(ratios["kw-t%d/fold" % fonts[0][0]])
        nbytes = number(res, "ir-bytes-%s.txt" % text)
        say("### Layout throughput and instructions: %s" % texts[text])
        say("")
        say("%.1f MB, laid out page by page in layout-only mode as a scan does, in the "
            "reader's own text window (framed, client 122 x 26), in every text font of the "
            "default set-up by its role in KW.cfg. How each figure is counted:" % (size / MB))
        say("")
        say("- *time*: the median of %d runs of the whole process (start-up included), "
            "timed by bench/pairs.py;" % len(times["kw-t%d" % fonts[0][0]]))
        say("- *÷ fold*, *÷ wc*: the median of the ratios of %d alternating pairs of whole "
            "processes (KW and the yardstick one after the other, the order swapped every "
            "pair), the yardsticks under the locale shown;" % npairs)
        say("- *instructions a byte*: callgrind's count of laying out two copies of the "
            "%.1f MB text less its count for one copy, divided by the %.1f MB: start-up "
            "and everything else done once are not counted;" % (nbytes / MB, nbytes / MB))
        say("- *loop MB/s*: the layout loop alone, timed inside kwbench, the median of its "
            "%d runs." % len(re.findall(r"^run \d+:", read(res, "kwbench-%s-t%d.txt"
                                                        % (text, fonts[0][0])), re.M)))
        say("")
        say("| program | time | MB/s | ÷ fold | ÷ wc | instructions a byte | pages | loop MB/s |")
        say("|---|---|---|---|---|---|---|---|")
        for k, name in fonts:
            key = "kw-t%d" % k
            f = 1 / median(ratios[key + "/fold"])
            w = 1 / median(ratios[key + "/wc"])
            ipb = (number(res, "ir-%s-t%d-2.txt" % (text, k))
                   - number(res, "ir-%s-t%d-1.txt" % (text, k))) / nbytes
            kb = kwbench(res, "kwbench-%s-t%d.txt" % (text, k))
            measured[(text, k)] = (f, w, ipb, kb)
            say("| KW, %s | %.1f ms | %.0f | %s | %s | %.2f | %d | %.0f |" % (
                label[k], med[key] * 1e3, size / MB / med[key], fmt_ratio(f), fmt_ratio(w),
                ipb, kb["pages"], kb["MB/s"]))
        for y in ("fold", "wc", "wc-c", "fmt"):
            if y in med:
                say("| %s | %.1f ms | %.0f | | | | | |" % (yard_names[y], med[y] * 1e3,
                                                         size / MB / med[y]))
        say("")
    kbd = kwbench(res, "kwbench-draw.txt")
    say("Drawing mode (every page drawn into display memory) with %s, on the second "
        "text: %.0f MB/s inside kwbench." % (label[fonts[0][0]], kbd["MB/s"]))
    say("")

    def per_font(text, i, form):
        return ", ".join(form % measured[(text, k)][i] + " (%s)" % short[k] for k, _ in fonts)

    for text, which in (("book", "the default set-up's book"), ("own", "the printed text")):
        vals = [measured[(text, k)] for k, _ in fonts]
        goals.append(("Layout ≥ 2x `fold -s -w 40`, %s" % which, per_font(text, 0, "%.2fx"),
                      min(v[0] for v in vals) >= 2))
        goals.append(("Layout ≥ 3x `wc -w`, %s" % which, per_font(text, 1, "%.2fx"),
                      min(v[1] for v in vals) >= 3))
        goals.append(("≤ 12 instructions a byte laid out (callgrind), %s" % which,
                      per_font(text, 2, "%.2f"), max(v[2] for v in vals) <= 12))

    # The scan against its layout.
    scan = {}
    for k, _ in fonts:
        t = read(res, "scan-t%d.txt" % k)
        scan[k] = {
            "pages": int(re.search(r"^pages: (\d+)", t, re.M).group(1)),
            "scan": float(re.search(r"^seconds: ([0-9.]+)", t, re.M).group(1)),
            "layout": float(re.search(r"^layout seconds: ([0-9.]+)", t, re.M).group(1)),
            "ratio": float(re.search(r"^scan / layout: ([0-9.]+)", t, re.M).group(1)),
            "runs": len(re.findall(r"^run \d+:", t, re.M)),
        }
    say("### The page scan against its layout")
    say("")
    say("The reader's own scan ('>' from the first page: the notice, the status line "
        "of every page, the 1000-page table) in kwbench, each run followed by laying "
        "out the same pages alone, timed inside kwbench; medians of %d pairs' ratios."
        % scan[fonts[0][0]]["runs"])
    say("")
    say("| font | pages | scan | layout alone | scan ÷ layout |")
    say("|---|---|---|---|---|")
    for k, _ in fonts:
        r = scan[k]
        say("| %s | %d | %.3f ms | %.3f ms | %.2fx |" % (
            label[k], r["pages"], r["scan"] * 1e3, r["layout"] * 1e3, r["ratio"]))
    say("")
    goals.append(("A 1000-page scan ≤ 1.5x its layout",
                  ", ".join("%.2fx (%s)" % (scan[k]["ratio"], short[k]) for k, _ in fonts),
                  max(scan[k]["ratio"] for k, _ in fonts) <= 1.5))

    # 3. Scripted run.
    sr = hyperfine(res, "scripted.json")
    pages = int(number(res, "book-pages.txt"))
    bbytes = number(res, "book-bytes.txt")
    say("### Whole scripted run (headless)")
    say("")
    say("The real program: start, open a text of %d pages (%.0f KB) in the file selector, "
        "scan to the end ('>'), quit (the page index written); median of %d runs." % (
            pages, bbytes / 1e3, len(sr["kw-scan"]["times"])))
    say("")
    say("| run | median time | ÷ `fold -s -w 40 \\| wc -l` |")
    say("|---|---|---|")
    fw = sr["fold-wc"]["median"]
    for k, label in (("kw-scan", "KW: start, open, scan %d pages, quit" % pages),
                     ("kw-open", "KW: start, open, quit (no scan)"),
                     ("fold-wc", "`fold -s -w 40 FILE | wc -l`")):
        say("| %s | %.2f ms | %s |" % (label, sr[k]["median"] * 1e3,
                                       fmt_ratio(sr[k]["median"] / fw)))
    scan_ms = (sr["kw-scan"]["median"] - sr["kw-open"]["median"]) * 1e3
    say("")
    if scan_ms > 0:
        say("The scan itself (the difference of the first two rows): %.2f ms for %d pages, "
            "%.1f µs a page." % (scan_ms, pages, scan_ms * 1e3 / pages))
    else:
        say("The scan itself (the difference of the first two rows) is lost in the runs' "
            "spread: the two medians differ by %.2f ms the other way, less than the "
            "processes' start-up varies." % -scan_ms)
    say("")

    # 4. Memory.
    say("### Memory")
    say("")
    say("Peak resident set as the kernel counts it for the process (wait4), shared "
        "libraries included; the floor of the measurement (`/bin/true`) is %.1f MiB."
        % (number(res, "rss-floor.txt") / 1024))
    say("")
    say("| what | peak resident set |")
    say("|---|---|")
    say("| kwbench laying out a 1 MB text | %.1f MiB |" % (number(res, "rss-kwbench-1mb.txt") / 1024))
    gib = exists(res, "rss-kwbench-gib.txt")
    if gib:
        kg = kwbench(res, "kwbench-gib.txt")
        say("| kwbench laying out the whole 1 GiB text (%d pages, %.0f MB/s) | %.1f MiB |" % (
            kg["pages"], kg["MB/s"], number(res, "rss-kwbench-gib.txt") / 1024))
        say("| KW headless: open the 1 GiB text, scan (to the end of the 1000-entry page "
            "table), last page, 50 pages on, quit | %.1f MiB |"
            % (number(res, "rss-kw-gib.txt") / 1024))
    say("| KW headless: the scripted run above | %.1f MiB |" % (number(res, "rss-kw-book.txt") / 1024))
    floor = number(res, "rss-kw-floor.txt") / 1024
    say("| KW start-up alone (`--model=pc`: ends right after start, %d shared objects loaded) "
        "| %.1f MiB |" % (number(res, "kw-libs.txt"), floor))
    say("")
    al = dict(l.split() for l in read(res, "allocs.txt").strip().splitlines())
    al = {k: int(v) for k, v in al.items()}
    short_pages = int(number(res, "short-pages.txt"))
    per_turn = (al["forward"] - al["open"]) / 200
    per_back = (al["back"] - al["scan-book"]) / 200
    per_scan = al["scan-book"] - al["open"]
    per_scanned_page = (al["scan-book"] - al["scan-short"]) / (pages - short_pages)
    layout_allocs = max(measured[key][3]["allocations"] for key in measured)
    say("Heap allocations (valgrind's count for the whole program; key scripts of equal "
        "length, so that only the pages differ):")
    say("")
    say("| what | allocations |")
    say("|---|---|")
    say("| laying out both 44 MB texts in kwbench, every text font | %d in all |"
        % layout_allocs)
    say("| drawing the 44 MB text in kwbench, drawing mode | %d in all |" % kbd["allocations"])
    say("| per page turn forwards (200 spaces) | %g |" % per_turn)
    say("| per page turn backwards (200 '-' after the scan) | %g |" % per_back)
    say("| per scan ('>'), whatever its length: the notice window | %d |" % per_scan)
    say("| per scanned page (a %d-page scan against a %d-page one) | %g |" % (
        pages, short_pages, per_scanned_page))
    say("")
    rss_max = max(number(res, n) for n in ("rss-kwbench-gib.txt", "rss-kw-gib.txt")
                  if exists(res, n)) / 1024 if gib else None
    goals.append(("No heap allocation per laid-out page or page turn",
                  "%d per page laid out, %g per page turn, %g per scanned page" % (
                      layout_allocs, max(per_turn, per_back), per_scanned_page),
                  layout_allocs == 0 and per_turn == 0 and per_back == 0
                  and per_scanned_page == 0))
    if gib:
        kw_gib = number(res, "rss-kw-gib.txt") / 1024
        goals.append(("Peak resident set < 8 MiB scanning 1 GiB",
                      "%.1f MiB (kwbench, whole text); %.1f MiB (KW), its start-up alone %.1f MiB"
                      % (number(res, "rss-kwbench-gib.txt") / 1024, kw_gib, floor),
                      rss_max < 8))

    # 5. Scale.
    k0 = fonts[0][0]
    sizes = sorted(int(m.group(1)) for n in os.listdir(res)
                   for m in [re.match(r"scale-t%d-(\d+)\.txt$" % k0, n)] if m)
    say("### Scale")
    say("")
    say("Layout time inside kwbench (median of its runs), the printed King James text "
        "repeated and cut to size:")
    say("")
    say("| text | " + " | ".join("%s time | MB/s" % short[k] for k, _ in fonts) + " |")
    say("|---|" + "---|---|" * len(fonts))
    points = {short[k]: [] for k, _ in fonts}
    for b in sizes:
        row = []
        for k, _ in fonts:
            a = kwbench(res, "scale-t%d-%d.txt" % (k, b))
            points[short[k]].append((b / MB, a["seconds"]))
            row.append("%.2f ms | %.0f" % (a["seconds"] * 1e3, a["MB/s"]))
        say("| %g MB | %s |" % (b / MB, " | ".join(row)))
    if gib:
        kg = kwbench(res, "kwbench-gib.txt")
        points[short[k0]].append((kg["bytes"] / MB, kg["seconds"]))
        say("| %.0f MB (1 GiB, one run) | %.0f ms | %.0f |%s" % (
            kg["bytes"] / MB, kg["seconds"] * 1e3, kg["MB/s"], " |" * (2 * len(fonts) - 2)))
    say("")
    t = {b: kwbench(res, "scale-t%d-%d.txt" % (k0, b))["seconds"] for b in sizes}
    growth = t[sizes[-1]] / t[sizes[0]]
    size_growth = sizes[-1] / sizes[0]
    say("From %g MB to %g MB (%.0fx the text) the time grows %.1fx (%s)." % (
        sizes[0] / MB, sizes[-1] / MB, size_growth, growth, short[k0]))
    say("")
    say("![Layout time against text size](img/perf-scale.svg)")
    say("")
    goals.append(("Cost linear in the text's size", "%.0fx the text: %.1fx the time" % (
        size_growth, growth), 0.7 * size_growth <= growth <= 1.3 * size_growth))

    # 6. Start-up.
    st = hyperfine(res, "startup.json")
    say("### Start-up")
    say("")
    say("The real program as a user starts it (headless, its library in a home of its "
        "own made by a first run) until its first wait for a key, against `true` and "
        "`cat` of the book (the %d-page text of the scripted run above). *Time*: the "
        "median of %d runs of the whole process (hyperfine, no shell). *Instructions*: "
        "callgrind's count for the whole process, split by where they go: the dynamic "
        "loader (`_dl_start`: loading and relocating the shared libraries), the book "
        "named on the command line (the launcher's `ImportBooks`: the library's set-up "
        "read, the book found by its source or else converted), the command-line "
        "parser's usage text (which only a bad option prints), and the rest." % (
            pages, len(st["true"]["times"])))
    say("")
    say("| run | time | ÷ `true` | ÷ `cat` | instructions | dynamic loader | the book | "
        "usage text | the rest |")
    say("|---|---|---|---|---|---|---|---|---|")

    def inclusive(name, pattern):
        total = 0
        for line in read(res, "startup-%s.txt" % name).splitlines():
            m = re.match(r"\s*([0-9,]+) \([ 0-9.]+%\)\s+(.*)$", line)
            if m and re.search(pattern, m.group(2)):
                total = max(total, int(m.group(1).replace(",", "")))
        return total

    for key, what in (("true", "`true`"), ("cat", "`cat BOOK`"),
                      ("kw", "`kw`: to the file selector's first key wait"),
                      ("kw-book", "`kw BOOK`: to the book's first page")):
        total = inclusive(key, r"PROGRAM TOTALS")
        loader = inclusive(key, r":_dl_start ")
        imp = inclusive(key, r"ImportBooks\(")
        helptext = inclusive(key, r"CLI::App::help\(")
        say("| %s | %.2f ms | %s | %s | %.2f M | %.2f M | %.2f M | %.2f M | %.2f M |" % (
            what, st[key]["median"] * 1e3, fmt_ratio(st[key]["median"] / st["true"]["median"]),
            fmt_ratio(st[key]["median"] / st["cat"]["median"]), total / 1e6, loader / 1e6,
            imp / 1e6, helptext / 1e6, (total - loader - imp - helptext) / 1e6))
    say("")

    # Goals.
    table = ["### Goals", "", "| goal | measured | met |", "|---|---|---|"]
    for g, m, ok in goals:
        table.append("| %s | %s | %s |" % (g, m, "yes" if ok else "**no**"))
    table.append("")
    text = "\n".join(lines[:2] + table + lines[2:])
    print(text)

    if svg:
        os.makedirs(os.path.dirname(svg) or ".", exist_ok=True)
        svg_plot(points, svg)
    if update:
        with open(update) as f:
            doc = f.read()
        begin, end = "<!-- results -->", "<!-- /results -->"
        a, b = doc.index(begin) + len(begin), doc.index(end)
        doc = doc[:a] + "\n" + text + "\n" + doc[b:]
        with open(update, "w") as f:
            f.write(doc)


if __name__ == "__main__":
    main(sys.argv)
