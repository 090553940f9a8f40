#!/usr/bin/env python3
"""gexo against pyproj in one process, on float64 arrays of one zone (IX).

usage: bench.py [--sizes 1e6,1e7] [--repeat 3] [--no-rss] [--small-only] [--docs]

First the cost of small calls, side by side with pyproj's in turns: one
position as two Python floats, then float64 arrays of 1, 10, 100 and 1e6
positions (pyproj's Transformer.transform and gexo.forward on the same
inputs, each returning new results). Then, for each size: pyproj's
Transformer.transform (EPSG:6668 -> EPSG:6677, latitude and longitude in,
X and Y out, the CRSs' own axis order), then gexo.forward with method "exact" and "fast" on one thread and on all cores,
and the C++ API's batch forward called directly (gexo._native.batch_forward:
one call of gx::projection::forward on the arrays, with nothing of the
package around it), so that the package's own cost shows. Times are medians
of the repetitions after one warm-up run. Then peak memory: a fresh process
per case makes the inputs and converts them once, and reports how far its
peak RSS (VmHWM, reset after the imports) rose above its RSS after the
imports, against the size of the inputs and outputs.

--docs puts what it prints into docs/performance-figures.md as well
(bench/figures.py).

Needs python3-numpy and python3-pyproj, and gexo importable.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import gexo
from gexo import _native


def points(n):
    """n positions around zone IX's origin, made in place (no temporaries)."""
    rng = np.random.default_rng(20260301)
    lat = np.empty(n)
    lon = np.empty(n)
    rng.random(out=lat)
    rng.random(out=lon)
    lat *= 1.2
    lat += 35.5
    lon *= 1.1
    lon += 139.3
    return lat, lon


def timed(call, repeat):
    call()
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        call()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def speed(n, repeat):
    import pyproj

    lat, lon = points(n)
    x, y = np.empty(n), np.empty(n)
    transformer = pyproj.Transformer.from_crs("EPSG:6668", "EPSG:6677")
    p = _native.Projection(1, 9)
    cases = [
        ("pyproj Transformer.transform", lambda: transformer.transform(lat, lon)),
        ("C++ batch, exact, 1 thread", lambda: _native.batch_forward(p, lat, lon, x, y, 0, 1)),
        ("gexo.forward exact, 1 thread", lambda: gexo.forward(lat, lon, 9)),
        ("gexo.forward exact, 1 thread, out=", lambda: gexo.forward(lat, lon, 9, out=(x, y))),
        ("C++ batch, fast, 1 thread", lambda: _native.batch_forward(p, lat, lon, x, y, 1, 1)),
        ("gexo.forward fast, 1 thread", lambda: gexo.forward(lat, lon, 9, method="fast")),
        ("gexo.forward fast, 1 thread, out=",
         lambda: gexo.forward(lat, lon, 9, method="fast", out=(x, y))),
        ("C++ batch, exact, all cores", lambda: _native.batch_forward(p, lat, lon, x, y, 0, 0)),
        ("gexo.forward exact, all cores", lambda: gexo.forward(lat, lon, 9, threads=0)),
        ("C++ batch, fast, all cores", lambda: _native.batch_forward(p, lat, lon, x, y, 1, 0)),
        ("gexo.forward fast, all cores", lambda: gexo.forward(lat, lon, 9, method="fast",
                                                              threads=0)),
    ]
    results = {name: timed(call, repeat) for name, call in cases}
    px, py = transformer.transform(lat, lon)
    # PROJ writes zone IX's central meridian, 139 deg 50 min, as 139.833333333333:
    # the same pipeline with the meridian to full precision.
    definition = transformer.definition.replace("lon_0=139.833333333333 ",
                                                f"lon_0={139 + 50 / 60!r} ")
    qx, qy = pyproj.Transformer.from_pipeline(definition).transform(lat, lon)
    ex, ey = gexo.forward(lat, lon, 9)
    fx, fy = gexo.forward(lat, lon, 9, method="fast")
    agreement = {
        "exact vs pyproj": max(np.abs(ex - px).max(), np.abs(ey - py).max()),
        "exact vs pyproj, meridian to full precision": max(np.abs(ex - qx).max(),
                                                           np.abs(ey - qy).max()),
        "fast vs exact": max(np.abs(fx - ex).max(), np.abs(fy - ey).max()),
    }
    return results, agreement


def per_call(call, seconds=0.2):
    """How many calls of call() take about `seconds`."""
    count = 1
    while True:
        t0 = time.perf_counter()
        for _ in range(count):
            call()
        if time.perf_counter() - t0 > seconds / 10 or count > 1 << 22:
            return max(1, int(count * seconds / 10 / max(time.perf_counter() - t0, 1e-9)))
        count *= 4


def small_calls(rounds=7):
    """Seconds per call of pyproj and of gexo (exact, fast) for small inputs,
    medians of rounds taken in turns, so that a busy moment of the shared
    machine hits all of them alike."""
    import pyproj

    transformer = pyproj.Transformer.from_crs("EPSG:6668", "EPSG:6677")
    cases = [("2 Python floats", 36.103774791666666, 140.08785504166664)]
    for n in (1, 10, 100, 1_000_000):
        lat, lon = points(n)
        cases.append((f"1e{len(str(n)) - 1} points" if n >= 1000 else f"{n} point" + "s" * (n > 1),
                      lat, lon))
    rows = []
    for name, lat, lon in cases:
        calls = {
            "pyproj": lambda: transformer.transform(lat, lon),
            "exact": lambda: gexo.forward(lat, lon, 9),
            "fast": lambda: gexo.forward(lat, lon, 9, method="fast"),
        }
        counts = {k: per_call(c) for k, c in calls.items()}
        times = {k: [] for k in calls}
        for _ in range(rounds):
            for k, c in calls.items():
                t0 = time.perf_counter()
                for _ in range(counts[k]):
                    c()
                times[k].append((time.perf_counter() - t0) / counts[k])
        rows.append((name, {k: statistics.median(v) for k, v in times.items()}))
    return rows


def print_small_calls():
    print("\nsmall calls, zone IX, GRS80: time per call, medians of 7 rounds taken in turns\n")
    print("| input | pyproj | gexo exact | gexo fast | pyproj / exact | pyproj / fast |")
    print("|---|---|---|---|---|---|")
    for name, t in small_calls():
        def shown(v):
            return f"{v * 1e6:.2f} µs" if v < 1e-3 else f"{v * 1e3:.1f} ms"
        print(f"| {name} | {shown(t['pyproj'])} | {shown(t['exact'])} | {shown(t['fast'])} | "
              f"{t['pyproj'] / t['exact']:.2f}x | {t['pyproj'] / t['fast']:.2f}x |")


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} in /proc/self/status")


def rss_child(n, what):
    """Runs in a fresh process: how far one conversion (inputs made, outputs
    allocated) lifts the peak RSS above the RSS after the imports, in bytes."""
    if what == "pyproj":
        import pyproj
        transformer = pyproj.Transformer.from_crs("EPSG:6668", "EPSG:6677")
        transformer.transform(np.zeros(10), np.zeros(10))
    else:
        method, threads = what.split(":")
        gexo.forward(np.zeros(10), np.zeros(10), 9, method=method, threads=int(threads))
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak (VmHWM) starts again from the current RSS
    base = status_kib("VmRSS")
    lat, lon = points(n)
    if what == "pyproj":
        transformer.transform(lat, lon)
    else:
        gexo.forward(lat, lon, 9, method=method, threads=int(threads))
    print((status_kib("VmHWM") - base) * 1024)


def rss(n, what):
    out = subprocess.run([sys.executable, __file__, "--rss-child", str(n), what],
                         check=True, capture_output=True, text=True)
    return int(out.stdout.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default="1e6,1e7")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--no-rss", action="store_true")
    parser.add_argument("--small-only", action="store_true", help="only the small calls")
    parser.add_argument("--rss-child", nargs=2, help=argparse.SUPPRESS)
    parser.add_argument("--docs", action="store_true",
                        help="put the tables into docs/performance-figures.md too")
    args = parser.parse_args()
    if args.rss_child:
        rss_child(int(args.rss_child[0]), args.rss_child[1])
        return
    if args.docs:
        printed = Tee(sys.stdout)
        sys.stdout = printed
        try:
            tables(args)
        finally:
            sys.stdout = printed.out
        here = os.path.dirname(os.path.abspath(__file__))
        command = "python3 python/bench/bench.py " + " ".join(sys.argv[1:])
        subprocess.run([sys.executable, os.path.join(here, "..", "..", "bench", "figures.py"),
                        "python/bench/bench.py", "--command", command],
                       input="".join(printed.text), text=True, check=True)
    else:
        tables(args)


class Tee:
    """Standard output that keeps a copy of what is written."""

    def __init__(self, out):
        self.out, self.text = out, []

    def write(self, s):
        self.text.append(s)
        return self.out.write(s)

    def flush(self):
        self.out.flush()


def tables(args):
    import pyproj

    print(f"gexo {gexo.__version__}, pyproj {pyproj.__version__} (PROJ {pyproj.proj_version_str}), "
          f"NumPy {np.__version__}, {os.cpu_count()} cores")
    print_small_calls()
    if args.small_only:
        return
    print(f"\nlarge arrays: medians of {args.repeat} runs")
    for n in (int(float(s)) for s in args.sizes.split(",")):
        results, agreement = speed(n, args.repeat)
        base = results["pyproj Transformer.transform"]
        print(f"\n{n:.0e} points, zone IX, GRS80\n")
        print("| | time | ns/point | speed-up over pyproj |")
        print("|---|---|---|---|")
        for name, t in results.items():
            print(f"| {name} | {t * 1e3:.1f} ms | {t / n * 1e9:.1f} | {base / t:.2f}x |")
        print()
        r = results
        print(f"exact, 1 thread, package / C++ batch: "
              f"{r['gexo.forward exact, 1 thread'] / r['C++ batch, exact, 1 thread']:.3f} "
              f"(out=: {r['gexo.forward exact, 1 thread, out='] / r['C++ batch, exact, 1 thread']:.3f})")
        print(f"fast, 1 thread, package / C++ batch: "
              f"{r['gexo.forward fast, 1 thread'] / r['C++ batch, fast, 1 thread']:.3f} "
              f"(out=: {r['gexo.forward fast, 1 thread, out='] / r['C++ batch, fast, 1 thread']:.3f})")
        print(f"all cores over 1 thread: exact "
              f"{r['gexo.forward exact, 1 thread'] / r['gexo.forward exact, all cores']:.2f}x, fast "
              f"{r['gexo.forward fast, 1 thread'] / r['gexo.forward fast, all cores']:.2f}x")
        for name, d in agreement.items():
            print(f"largest difference, {name}: {d:.2e} m")
        if not args.no_rss:
            data = 4 * n * 8
            print(f"\npeak RSS above the RSS after the imports; inputs + outputs = "
                  f"{data / 2**20:.1f} MiB\n")
            print("| case | peak RSS growth | ÷ (inputs + outputs) |")
            print("|---|---|---|")
            for what in ("exact:1", "fast:1", "exact:0", "fast:0", "pyproj"):
                grown = rss(n, what)
                print(f"| {what} | {grown / 2**20:.1f} MiB | {grown / data:.3f} |")


if __name__ == "__main__":
    main()
