#!/usr/bin/env python3
"""Prints what scripts/bench measured beside the bounds in README.md's two tables.

usage: bench_table.py README.md DIR
DIR holds bench_*.json (Google Benchmark's JSON output) and headless.json, window-WxH.json
(zem-cleaner --report). Bounds are read from the last column of the README's tables:
  "≤ 25 µs", "≥ 200", "p99 ≤ 1000" (one field of a figure), "≤ 1.2 × the 512 figure" (a
  multiple of the benchmark of the same name ending in /512), "—" (none).
Figure rows whose name starts with "windowed" bound a windowed run: "windowed" alone the
540x960 run, "windowed 1080x1920" that size's, "windowed 540x960 busy" (or idle, or muted)
the run of that name; the others bound the headless run. Prints two Markdown tables and a last line saying
whether every bound was met; exits 1, naming them, when some were not.
"""
import glob
import json
import os
import re
import sys

NS = {"ns": 1.0, "us": 1e3, "µs": 1e3, "ms": 1e6, "s": 1e9}
# Report fields, in the order the table lists them, and the words that name them in README.md.
METRICS = [
    ("levels_completed", "levels completed"),
    ("speedup", "speedup"),
    ("frame_cpu_us", "frame_cpu_us"),
    ("process_cpu_ms_per_frame", "process_cpu_ms_per_frame"),
    ("startup_ms", "startup_ms"),
    ("peak_rss_mb", "peak_rss_mb"),
]
WINDOWED_BOUND_RUN = "window-540x960"


def bound_run(name):
    """The run a figure row bounds, from the words its name starts with."""
    m = re.match(r"windowed(?:\s+(\d+x\d+))?(?:\s+(busy|idle|muted))?", name.lower())
    if not m:
        return "headless"
    run = "window-" + (m[1] or WINDOWED_BOUND_RUN[len("window-"):])
    return run + ("-" + m[2] if m[2] else "")


def table_rows(readme):
    """(header first cell, cells) for every body row of every Markdown table outside code blocks."""
    header, fenced = None, False
    for line in open(readme, encoding="utf-8"):
        line = line.strip()
        if line.startswith("```"):
            fenced = not fenced
        if fenced or not line.startswith("|"):
            header = None
            continue
        cells = [c.strip() for c in line.strip("|").split("|")]
        if header is None:
            header = cells[0].lower()
        elif not all(re.fullmatch(r":?-+:?", c) for c in cells):
            yield header, cells


def parse_bound(text):
    """None for no bound, else a dict: op, value (ns for times), field, relative."""
    text = text.replace("<=", "≤").replace(">=", "≥").strip()
    if text in ("", "—", "-"):
        return None
    m = re.fullmatch(r"(?:(\w+)\s+)?([≤≥])\s*([\d.]+)\s*×\s*the\s+(\S+)\s+figure", text)
    if m:
        return {"field": m[1], "op": m[2], "value": float(m[3]), "relative": m[4], "text": text}
    m = re.fullmatch(r"(?:(\w+)\s+)?([≤≥])\s*([\d.,]+)\s*(ns|µs|us|ms|s)?", text)
    if not m:
        return {"error": f"unreadable bound {text!r}", "text": text}
    value = float(m[3].replace(",", ""))
    if m[4]:
        value *= NS[m[4]]
    return {"field": m[1], "op": m[2], "value": value, "relative": None, "text": text}


def holds(op, measured, limit):
    return measured <= limit if op == "≤" else measured >= limit


def fmt_time(ns):
    for unit, scale in (("ns", 1.0), ("µs", 1e3), ("ms", 1e6)):
        if ns < scale * 1000 or unit == "ms":
            v = ns / scale
            return f"{v:.3g} {unit}" if v < 1000 else f"{v:.0f} {unit}"


def load_benchmarks(directory):
    """{(program, benchmark): median real time in ns}, in the order they ran."""
    medians = {}
    for path in sorted(glob.glob(os.path.join(directory, "bench_*.json"))):
        program = os.path.basename(path)[: -len(".json")]
        try:
            data = json.load(open(path, encoding="utf-8"))
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name") == "median":
                medians[(program, b["run_name"])] = b["real_time"] * NS.get(b.get("time_unit", "ns"), 1.0)
    return medians


def load_runs(directory):
    runs = {}
    for name in ["headless"] + sorted(
        (os.path.basename(p)[:-5] for p in glob.glob(os.path.join(directory, "window-*.json"))),
        key=lambda n: ([int(x) for x in re.findall(r"\d+", n)], n),
    ):
        try:
            runs[name] = json.load(open(os.path.join(directory, name + ".json"), encoding="utf-8"))
        except (OSError, ValueError):
            pass
    return runs


def markdown(rows):
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = []
    for n, row in enumerate(rows):
        lines.append("| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |")
        if n == 0:
            lines.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    readme, directory = sys.argv[1], sys.argv[2]
    medians = load_benchmarks(directory)
    runs = load_runs(directory)
    checked, over, unmeasured = 0, [], []

    def verdict(label, bound, measured, limit=None):
        nonlocal checked
        if bound is None:
            return "—"
        if "error" in bound:
            over.append(f"{label}: {bound['error']}")
            return bound["text"] + ": ?"
        if measured is None:
            unmeasured.append(label)
            return bound["text"] + ": not measured"
        checked += 1
        limit = bound["value"] if limit is None else limit
        if holds(bound["op"], measured, limit):
            return bound["text"] + ": ok"
        over.append(f"{label} ({bound['text']})")
        return bound["text"] + ": NOT MET"

    # Benchmarks: the README's rows first, then any it does not list.
    bench_bounds, figure_bounds = {}, []
    for header, cells in table_rows(readme):
        m = re.fullmatch(r"`(bench_\w+) (BM_\S+)`", cells[0])
        if header == "benchmark" and m:
            bench_bounds[(m[1], m[2])] = parse_bound(cells[-1])
        elif header == "figure":
            name = cells[0].replace("`", "")
            metric = next((key for key, words in METRICS if words in name), None)
            if metric:
                run = bound_run(name)
                figure_bounds.append((run, metric, parse_bound(cells[-1])))

    rows = [("benchmark", "median", "bound")]
    for key in list(bench_bounds) + [k for k in medians if k not in bench_bounds]:
        program, bench = key
        measured = medians.get(key)
        bound = bench_bounds.get(key)
        limit = None
        if bound and bound.get("relative"):
            base = re.sub(r"/[^/]*$", "/" + bound["relative"], bench)
            ref = medians.get((program, base))
            if ref is None:
                measured = None
            else:
                limit = ref * bound["value"]
        text = verdict(f"{program} {bench}", bound, measured, limit)
        if limit is not None:
            text = text.replace(" figure:", f" figure ({fmt_time(limit)}):")
        rows.append((f"{program} {bench}", fmt_time(measured) if measured is not None else "not run", text))
    print("\nBenchmarks (median of 5 repetitions, real time)\n")
    print(markdown(rows))

    def field(report, metric, key=None):
        v = report.get(metric)
        if isinstance(v, dict):
            return v.get(key) if key else None
        return v

    def shown(report, metric):
        v = report.get(metric)
        if metric == "levels_completed":
            return f"{v} ({report.get('game_seconds', 0):.1f} s of game time)"
        if metric == "frame_cpu_us":
            return " / ".join(f"{v.get(k, 0):.0f}" for k in ("p50", "p99", "max"))
        if metric == "speedup":
            return f"{v:.0f}" if v >= 10 else f"{v:.2f}"
        if metric == "process_cpu_ms_per_frame":
            return f"{v:.2f}"
        return f"{v:g}"

    names = list(runs)
    header = ["figure"] + [
        "headless" if n == "headless" else "window " + n[len("window-"):] for n in names
    ] + ["bound"]
    rows = [tuple(header)]
    for metric, words in METRICS:
        label = words + (" p50 / p99 / max" if metric == "frame_cpu_us" else "")
        cells = [label] + [shown(runs[n], metric) if metric in runs[n] else "—" for n in names]
        parts = []
        for run, m, bound in figure_bounds:
            if m != metric:
                continue
            report = runs.get(run)
            measured = None
            if report is not None and bound and "error" not in bound:
                measured = field(report, metric, bound.get("field"))
            text = verdict(f"{run} {label}", bound, measured)
            parts.append(text if run == "headless" else f"{run.replace('-', ' ')}: {text}")
        cells.append("; ".join(parts) if parts else "—")
        rows.append(tuple(cells))
    print("\nReport runs (the bot plays 5 levels headless, 1 level in each window; busy: 300 frames")
    print("of the first level with the hand moving, idle: 600 frames of a settled second level;")
    print("a bound is the headless run's unless it names a window)\n")
    print(markdown(rows))
    print()
    missing = f" ({len(unmeasured)} not measured)" if unmeasured else ""
    if over:
        print(f"{len(over)} of {checked} bounds not met{missing}: " + "; ".join(over))
        sys.exit(1)
    else:
        print(f"all {checked} bounds met{missing}")


if __name__ == "__main__":
    main()
