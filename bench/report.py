#!/usr/bin/env python3
"""Prints the benchmark results (Google Benchmark JSON, every repetition) as
tables of nanoseconds per point and ratios: medians of the repetitions, or
with --min their minima; with --markdown as the Markdown tables of
docs/performance-figures.md (bench/run.sh --docs puts them there).

Usage: report.py results.json [--min] [--markdown]"""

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


INVERSE = [
    ("inv_exact_batch", "exact batch inverse"),
    ("inv_exact_point", "exact one-point projection::inverse"),
    ("inv_one_call", "exact one-call gx::inverse"),
    ("inv_fast", "fast batch inverse, 1 thread"),
    ("inv_geographiclib", "GeographicLib TransverseMercator::Reverse"),
    ("inv_proj_trans", "PROJ proj_trans (tmerc, PJ_INV)"),
    ("inv_proj_trans_generic", "PROJ proj_trans_generic (tmerc)"),
    ("inv_proj_epsg", "PROJ generic, EPSG:6669+ to 6668"),
    ("inv_floor", "floor: the 4 calls, independent"),
    ("inv_floor_dep", "dependent floor: the 4 calls as they wait"),
]


FACTORS = [
    ("cs_exact_batch", "exact batch convergence_and_scale"),
    ("cs_fast", "fast batch convergence_and_scale"),
    ("cs_geographiclib", "GeographicLib Forward with gamma and k"),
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


def cases_of(res):
    """The columns of the tables: (zone, near or far) of the points measured."""
    found = set()
    for name in res:
        parts = name.split("/")
        if len(parts) == 3 and parts[1].startswith("zone:"):
            found.add((int(parts[1][5:]), parts[2] == "far"))
    return OrderedDict((f"{z} {'far' if far else 'near'}",
                        f"zone:{z}/{'far' if far else 'near'}") for z, far in sorted(found))


def fast_target(res):
    """The instruction set the fast paths ran on, as their benchmarks label it."""
    return next((v[2] for k, v in res.items() if k.startswith("fast/") and v[2]), "")


def mean_ratio(res, cases, row, base):
    """The geometric mean over the columns of row's times over base's."""
    return geomean([r[0] / res[f"{base}/{s}"][0] for r, s in zip(row, cases.values())
                    if r and f"{base}/{s}" in res])


def thread_rows(res):
    """The threads table: for each number of threads that has the fast
    forward and the copy measured, ns per point of the fast forward, the copy
    and the fast inverse (None if not measured), and the speed-ups against one
    thread; none without a one-thread fast forward."""
    one = res.get("fast_threads/threads:1/zone:9/big")
    inv_one = res.get("inv_fast_threads/threads:1/zone:9/big")
    if not one:
        return []
    rows = []
    for t in sorted({int(k.split("/")[1][8:]) for k in res if k.startswith("fast_threads/")}):
        f = res.get(f"fast_threads/threads:{t}/zone:9/big")
        c = res.get(f"copy_threads/threads:{t}/zone:9/big")
        inv = res.get(f"inv_fast_threads/threads:{t}/zone:9/big")
        if not f or not c:
            continue
        rows.append({"threads": t, "fast": f[0], "speed_up": one[0] / f[0], "copy": c[0],
                     "copy_gbs": 32.0 / c[0], "inv": inv[0] if inv and inv_one else None,
                     "inv_speed_up": inv_one[0] / inv[0] if inv and inv_one else None})
    return rows


def markdown(context, res, stat):
    """The tables of docs/performance-figures.md."""
    cases = cases_of(res)
    out = []
    target = fast_target(res)
    out.append(f"Nanoseconds per point, {stat} of the repetitions, GRS80, 262144 points per set"
               + (f"; the fast paths ran on {target}" if target else "") + ". The ÷ columns are "
               "geometric means over the columns of the ratios per column; dev m is the largest "
               "distance from the exact batch's results, metres.")

    def table(title, methods, bases):
        rows = [(t, [res.get(f"{k}/{c}") for c in cases.values()], k) for k, t in methods]
        rows = [r for r in rows if any(r[1])]
        if not rows:
            return
        out.append("")
        out.append(f"**{title}**")
        out.append("")
        out.append("| method | " + " | ".join(f"zone {c}" for c in cases) + " | " +
                   " | ".join(f"÷ {label}" for label, _ in bases) + " | dev m |")
        out.append("|---" * (len(cases) + len(bases) + 2) + "|")
        for title_, row, key in rows:
            cells = [f"{r[0]:.1f}" if r else "" for r in row]
            for _, base in bases:
                g = mean_ratio(res, cases, row, base)
                cells.append("" if math.isnan(g) else f"{g:.2f}")
            devs = [r[1] for r in row if r and r[1] is not None]
            cells.append(f"{max(devs):.1e}" if devs else "")
            out.append(f"| {title_} | " + " | ".join(cells) + " |")

    table("Forward: latitude and longitude to X and Y", METHODS,
          [("PROJ", "proj_trans"), ("floor", "floor"), ("dependent floor", "floor_dep")])
    table("Inverse: X and Y back to latitude and longitude", INVERSE,
          [("PROJ", "inv_proj_trans"), ("PROJ EPSG", "inv_proj_epsg"), ("floor", "inv_floor"),
           ("dependent floor", "inv_floor_dep")])
    table("Convergence and scale factor", FACTORS,
          [("exact", "cs_exact_batch"), ("GeographicLib", "cs_geographiclib")])
    rows = thread_rows(res)
    if rows:
        out.append("")
        out.append("**Threads**: 4194304 points of zone IX (64 MiB in, 64 MiB out); copy is a "
                   "plain copy of the same arrays, the memory bandwidth's limit")
        out.append("")
        out.append("| threads | fast forward ns/point | speed-up | fast inverse ns/point | speed-up "
                   "| copy ns/point | copy GB/s | fast forward ÷ copy |")
        out.append("|---|---|---|---|---|---|---|---|")
        for r in rows:
            inv_cells = (f"{r['inv']:.2f} | {r['inv_speed_up']:.2f}" if r["inv"] is not None
                         else " | ")
            out.append(f"| {r['threads']} | {r['fast']:.2f} | {r['speed_up']:.2f} | {inv_cells} | "
                       f"{r['copy']:.2f} | {r['copy_gbs']:.1f} | {r['fast'] / r['copy']:.1f} |")
    return "\n".join(out) + "\n"


def main():
    stat = "min" if "--min" in sys.argv[2:] else "median"
    context, res = load(sys.argv[1], stat)
    if "--markdown" in sys.argv[2:]:
        sys.stdout.write(markdown(context, res, stat))
        return
    cases = cases_of(res)
    print(f"host: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"{context.get('date', '')}; {stat} of the repetitions; GRS80; ns per point")
    target = fast_target(res)
    if target:
        print(f"fast path instruction set: {target}")
    print()

    def table(methods, bases):
        head = f"{'method':46}" + "".join(f"{'z' + c:>11}" for c in cases)
        head += "".join(f"{'/' + label:>8}" for label, _ in bases) + f"{'dev m':>10}"
        print(head)
        print("-" * len(head))
        for key, title in methods:
            row = [res.get(f"{key}/{suffix}") for suffix in cases.values()]
            if not any(row):
                continue
            line = f"{title:46}"
            for r in row:
                line += f"{r[0]:11.1f}" if r else f"{'-':>11}"
            for _, base in bases:
                g = mean_ratio(res, cases, row, base)
                line += f"{'-':>8}" if math.isnan(g) else f"{g:8.2f}"
            devs = [r[1] for r in row if r and r[1] is not None]
            line += f"{max(devs):10.1e}" if devs else f"{'':>10}"
            print(line)

    print("forward: latitude and longitude to X and Y")
    table(METHODS, [("PROJ", "proj_trans"), ("floor", "floor"), ("dep", "floor_dep")])
    print("(/PROJ, /floor (independent calls) and /dep (the calls keeping their data dependencies):")
    print(" geometric means over the columns of the per-column ratios;")
    print(" dev m: the largest distance from the exact batch's X and Y, metres)")
    if any(k.startswith("inv_") for k in res):
        print()
        print("inverse: X and Y (the exact forward's) back to latitude and longitude")
        table(INVERSE, [("PROJ", "inv_proj_trans"), ("EPSG", "inv_proj_epsg"),
                        ("floor", "inv_floor"), ("dep", "inv_floor_dep")])
        print("(/PROJ: against proj_trans on the zone's tmerc definition; /EPSG: against")
        print(" proj_trans_generic from the zone's EPSG code to EPSG:6668; /floor, /dep: against the")
        print(" exact inverse's four math calls; dev m: the largest distance on the ground from the")
        print(" positions projected, metres)")
    if any(k.startswith("cs_") for k in res):
        print()
        print("convergence and scale factor at the positions")
        table(FACTORS, [("exact", "cs_exact_batch"), ("GLib", "cs_geographiclib")])
        print("(/exact: against the exact batch; /GLib: against GeographicLib's Forward, which")
        print(" gives X and Y too; dev m here: the largest difference from the exact one-point")
        print(" values, degrees of convergence or the scale factor's)")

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
        ("inv_exact_batch", "inv_floor", "exact batch inverse / its floor (4 calls)"),
        ("inv_exact_batch", "inv_floor_dep", "exact batch inverse / dependent floor"),
        ("inv_exact_point", "inv_floor", "one-point inverse / its floor"),
        ("inv_proj_trans", "inv_exact_batch", "PROJ proj_trans / exact batch inverse"),
        ("inv_proj_trans", "inv_exact_point", "PROJ proj_trans / one-point inverse"),
        ("inv_proj_trans", "inv_fast", "PROJ proj_trans / fast inverse"),
        ("inv_proj_trans_generic", "inv_fast", "PROJ tmerc generic / fast inverse"),
        ("inv_proj_epsg", "inv_exact_batch", "PROJ EPSG generic / exact batch inverse"),
        ("inv_proj_epsg", "inv_fast", "PROJ EPSG generic / fast inverse"),
        ("inv_geographiclib", "inv_exact_batch", "GeographicLib / exact batch inverse"),
        ("inv_geographiclib", "inv_fast", "GeographicLib / fast inverse"),
    ]:
        r = ratio(a, b)
        if r:
            print(f"  {what:46}{r[0]:7.2f}{r[1]:7.2f}{r[2]:7.2f}")

    rows = thread_rows(res)
    if rows:
        print()
        print("threads, 4194304 points of zone 9 (64 MiB in, 64 MiB out); fast forward and inverse")
        head = f"{'threads':>8}{'fast ns/pt':>12}{'speed-up':>10}{'Mpt/s':>9}{'copy ns/pt':>12}" \
               f"{'copy GB/s':>11}{'fast/copy':>11}{'inv ns/pt':>11}{'speed-up':>10}{'inv/copy':>10}"
        print(head)
        print("-" * len(head))
        for r in rows:
            line = f"{r['threads']:8d}{r['fast']:12.2f}{r['speed_up']:10.2f}{1e3 / r['fast']:9.0f}" \
                   f"{r['copy']:12.2f}{r['copy_gbs']:11.1f}{r['fast'] / r['copy']:11.1f}"
            if r["inv"] is not None:
                line += f"{r['inv']:11.2f}{r['inv_speed_up']:10.2f}{r['inv'] / r['copy']:10.1f}"
            print(line)
        print("(copy: memcpy of the two input arrays to the two outputs, 32 bytes per point;")
        print(" fast/copy: how many times the memory-bandwidth limit the fast path takes)")


if __name__ == "__main__":
    main()
