#!/usr/bin/env python3
"""Prints the benchmark results (Google Benchmark JSON, every repetition) as
tables of nanoseconds per point and ratios: medians of the repetitions, or
with --min their minima. Usage: report.py results.json [--min]"""

import json
import math
import statistics
import sys
from collections import OrderedDict

METHODS = [
    ("gexo_two_calls", "gexo, two calls (X, Y)"),
    ("gexo_one_call", "gexo, one call (X)"),
    ("exact_one_pass", "exact one-pass (forward_once)"),
    ("exact_two_step", "exact make_series + forward_point"),
    ("exact_batch", "exact batch (make_series once)"),
    ("fast", "fast batch, 1 thread"),
    ("geographiclib", "GeographicLib TransverseMercator::Forward"),
    ("proj_trans", "PROJ proj_trans"),
    ("proj_trans_generic", "PROJ proj_trans_generic"),
    ("floor", "floor: the 27 calls of one pass"),
    ("floor_guard", "floor: the 27 calls in the guard"),
    ("floor_batch", "floor: forward_point's 22 calls"),
    ("floor_dep", "dependent floor: the 27 calls as they wait"),
    ("floor_dep_guard", "dependent floor in the guard"),
    ("floor_serial", "the 27 calls, each waiting for the last"),
]


def load(path, stat):
    """ns per point of each benchmark: the median or the minimum of its runs."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        runs.setdefault(name, []).append(
            (b["real_time"] * scale / b["points"], b.get("dev_m"), b.get("label", "")))
    out = {}
    for name, rs in runs.items():
        times = sorted(r[0] for r in rs)
        value = statistics.median(times) if stat == "median" else times[0]
        out[name] = (value, rs[0][1], rs[0][2])
    return data.get("context", {}), out


def geomean(values):
    """Geometric mean of the positive values; nan when there are none."""
    values = [v for v in values if v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def main():
    stat = "min" if "--min" in sys.argv[2:] else "median"
    context, res = load(sys.argv[1], stat)
    found = set()
    for name in res:
        parts = name.split("/")
        if len(parts) == 3 and parts[1].startswith("zone:"):
            found.add((int(parts[1][5:]), parts[2] == "far"))
    cases = OrderedDict((f"{z} {'far' if far else 'near'}",
                         f"zone:{z}/{'far' if far else 'near'}") for z, far in sorted(found))
    print(f"host: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"{context.get('date', '')}; {stat} of the repetitions; GRS80; ns per point (X and Y)")
    target = next((v[2] for k, v in res.items() if k.startswith("fast/") and v[2]), "")
    if target:
        print(f"fast path instruction set: {target}")
    print()

    head = f"{'method':46}" + "".join(f"{'z' + c:>11}" for c in cases)
    head += f"{'/PROJ':>8}{'/floor':>8}{'/dep':>8}{'dev m':>10}"
    print(head)
    print("-" * len(head))
    for key, title in METHODS:
        row = [res.get(f"{key}/{suffix}") for suffix in cases.values()]
        if not any(row):
            continue
        line = f"{title:46}"
        for r in row:
            line += f"{r[0]:11.1f}" if r else f"{'-':>11}"
        ratios_proj = [r[0] / res[f"proj_trans/{s}"][0] for r, s in zip(row, cases.values())
                       if r and f"proj_trans/{s}" in res]
        ratios_floor = [r[0] / res[f"floor/{s}"][0] for r, s in zip(row, cases.values())
                        if r and f"floor/{s}" in res]
        ratios_dep = [r[0] / res[f"floor_dep/{s}"][0] for r, s in zip(row, cases.values())
                      if r and f"floor_dep/{s}" in res]
        devs = [r[1] for r in row if r and r[1] is not None]
        for g in (geomean(ratios_proj), geomean(ratios_floor), geomean(ratios_dep)):
            line += f"{'-':>8}" if math.isnan(g) else f"{g:8.2f}"
        line += f"{max(devs):10.1e}" if devs else f"{'':>10}"
        print(line)
    print("(/PROJ, /floor (independent calls) and /dep (the calls keeping their data dependencies):")
    print(" geometric means over the columns of the per-column ratios;")
    print(" dev m: the largest distance from the exact batch's X and Y, metres)")

    def ratio(a, b):
        vals = [res[f"{a}/{s}"][0] / res[f"{b}/{s}"][0] for s in cases.values()
                if f"{a}/{s}" in res and f"{b}/{s}" in res]
        return (min(vals), geomean(vals), max(vals)) if vals else None

    print()
    print("ratios per column: min / geometric mean / max")
    for a, b, what in [
        ("gexo_one_call", "floor", "one gexo call / its floor (27 calls)"),
        ("gexo_one_call", "floor_guard", "one gexo call / its floor in the guard"),
        ("gexo_one_call", "floor_dep_guard", "one gexo call / dependent floor in the guard"),
        ("exact_one_pass", "floor", "one-pass forward / its floor (27 calls)"),
        ("exact_one_pass", "floor_dep", "one-pass forward / its dependent floor"),
        ("floor_dep", "floor", "dependent floor / floor"),
        ("exact_batch", "floor_batch", "exact batch / its floor (22 calls)"),
        ("gexo_two_calls", "exact_one_pass", "two gexo calls / one-pass forward"),
        ("proj_trans", "fast", "PROJ proj_trans / fast (1 thread)"),
        ("proj_trans_generic", "fast", "PROJ proj_trans_generic / fast (1 thread)"),
        ("geographiclib", "fast", "GeographicLib / fast (1 thread)"),
    ]:
        r = ratio(a, b)
        if r:
            print(f"  {what:46}{r[0]:7.2f}{r[1]:7.2f}{r[2]:7.2f}")

    threads = sorted({int(k.split("/")[1][8:]) for k in res if k.startswith("fast_threads/")})
    if threads:
        print()
        print("threads, 4194304 points of zone 9 (64 MiB in, 64 MiB out)")
        head = f"{'threads':>8}{'fast ns/pt':>12}{'speed-up':>10}{'Mpt/s':>9}{'copy ns/pt':>12}" \
               f"{'copy GB/s':>11}{'fast/copy':>11}"
        print(head)
        print("-" * len(head))
        one = res.get("fast_threads/threads:1/zone:9/big")
        for t in threads:
            f = res.get(f"fast_threads/threads:{t}/zone:9/big")
            c = res.get(f"copy_threads/threads:{t}/zone:9/big")
            if not f or not c:
                continue
            print(f"{t:8d}{f[0]:12.2f}{one[0] / f[0]:10.2f}{1e3 / f[0]:9.0f}{c[0]:12.2f}"
                  f"{32.0 / c[0]:11.1f}{f[0] / c[0]:11.1f}")
        print("(copy: memcpy of the two input arrays to the two outputs, 32 bytes per point;")
        print(" fast/copy: how many times the memory-bandwidth limit the fast path takes)")


if __name__ == "__main__":
    main()
