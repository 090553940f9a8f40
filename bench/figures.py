#!/usr/bin/env python3
"""Puts a benchmark script's Markdown tables into docs/performance-figures.md.

    SCRIPT_OUTPUT | bench/figures.py NAME [--command "bench/run.sh --docs"]

NAME is a section of the figures file, between the lines
"<!-- figures: NAME -->" and "<!-- end of figures: NAME -->"; its text is
replaced by a line that says which command made the tables, on which machine
(the processor, its cores, the widest SIMD instruction set it has, the load
average) and when, then the tables read from standard input. A section not
yet in the file is added at its end. The benchmark scripts call this when
given --docs (bench/run.sh, python/bench/bench.py) or DOCS=1 (bench/cli.sh,
bench/cli_tables.sh); nobody edits the sections by hand.
"""
import argparse
import datetime
import os
import re
import sys

FIGURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                       "performance-figures.md")


def machine():
    """"AMD EPYC 7B12, 8 cores, AVX2, load average 4.1"."""
    model, flags = "unknown processor", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and model == "unknown processor":
                    model = " ".join(value.split())
                elif key.strip() == "flags" and not flags:
                    flags = set(value.split())
    except OSError:
        pass
    simd = next((name for flag, name in (("avx512f", "AVX-512"), ("avx2", "AVX2"),
                                         ("sse4_2", "SSE4"), ("ssse3", "SSSE3")) if flag in flags),
                "no SIMD beyond SSE2")
    load = os.getloadavg()[0]
    return f"{model}, {os.cpu_count()} cores, {simd}, load average {load:.1f}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("name")
    ap.add_argument("--command", help="the command that made the tables (default: NAME)")
    ap.add_argument("--file", default=FIGURES)
    a = ap.parse_args()
    tables = sys.stdin.read().strip("\n")
    if not tables:
        sys.exit("figures.py: nothing on standard input; the figures file is left as it was")
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    body = (f"<!-- figures: {a.name} -->\n"
            f"Made by `{a.command or a.name}` on {when}; {machine()}.\n\n{tables}\n"
            f"<!-- end of figures: {a.name} -->")
    with open(a.file, encoding="utf-8") as f:
        text = f.read()
    section = re.compile(r"<!-- figures: " + re.escape(a.name) + r" -->\n.*?"
                         r"<!-- end of figures: " + re.escape(a.name) + r" -->", re.S)
    if section.search(text):
        text = section.sub(lambda m: body, text)
    else:
        text = text.rstrip("\n") + "\n\n" + body + "\n"
    with open(a.file + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(a.file + ".new", a.file)
    print(f"figures of {a.name} written into {os.path.relpath(a.file)}")


if __name__ == "__main__":
    main()
