#!/usr/bin/env python3
"""The table of spellings (spellings.tsv): a reader for the tests in Python,
and its run against the gexo command.

    spellings.py --command PATH/gexo

runs every row the command can read: angles as one-shot latitudes or
longitudes (gexo forward), packed angles with --packed, metres as X (gexo
inverse), zones as -z, datums as -d. Each text must give the output of the
value the table expects, byte for byte, or be refused as the table says.
"""

import argparse
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

TABLE = Path(__file__).resolve().with_name("spellings.tsv")


@dataclass
class Spelling:
    line: int
    kind: str      # angle, packed, number, zone, datum
    axis: str      # latitude, longitude, any, or -
    text: bytes    # the bytes of the text, escapes decoded
    expected: str  # as the table writes it

    @property
    def rejected(self):
        return self.expected.startswith("rejected")

    @property
    def reason(self):
        return self.expected.split(":", 1)[1] if ":" in self.expected else None

    @property
    def utf8(self):
        """The text as str, or None when its bytes are not UTF-8."""
        try:
            return self.text.decode("utf-8")
        except UnicodeDecodeError:
            return None

    def where(self):
        return f"spellings.tsv:{self.line}: {self.kind} {self.text!r}"


def unescape(field, line):
    out = bytearray()
    raw = field.encode("utf-8")
    i = 0
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:  # backslash
            out.append(c)
            i += 1
            continue
        e = raw[i + 1:i + 2]
        if e == b"\\":
            out.append(0x5C)
            i += 2
        elif e == b"t":
            out.append(0x09)
            i += 2
        elif e == b"x" and len(raw) >= i + 4:
            out.append(int(raw[i + 2:i + 4], 16))
            i += 4
        else:
            raise ValueError(f"spellings.tsv:{line}: a backslash that is no escape")
    return bytes(out)


def read_spellings(path=TABLE):
    rows = []
    with open(path, encoding="utf-8", newline="\n") as f:
        for n, text in enumerate(f, 1):
            text = text.rstrip("\n")
            if not text or text.startswith("#"):
                continue
            fields = text.split("\t")
            if len(fields) != 4:
                raise ValueError(f"{path}:{n}: {len(fields)} fields, not 4")
            kind, axis, raw, expected = fields
            rows.append(Spelling(n, kind, axis, unescape(raw, n), expected))
    return rows


def run(command, *args):
    r = subprocess.run([command, *args], capture_output=True, timeout=60, check=False)
    return r.returncode, r.stdout, r.stderr


def unquoted(stderr):
    """The messages without the values they quote as given ('1E', '1.0')."""
    return re.sub(rb"'[^']*'", b"'...'", stderr)


def command_case(command, s):
    """The arguments for the text and for the expected value, or None when the
    command has no way to read this row (an angle of either axis)."""
    if s.kind in ("angle", "packed"):
        if s.axis == "any":
            return None
        packed = s.kind == "packed"

        def args(value, packed):
            # The other coordinate: 140 degrees east or 36 north, in the same form.
            other = (b"1400000" if packed else b"140") if s.axis == "latitude" else (
                b"360000" if packed else b"36")
            pair = [value, other] if s.axis == "latitude" else [other, value]
            return ["forward", "-z", "9", "--full", *(["--packed"] if packed else []), "--", *pair]
        # The expected value is decimal degrees, read without --packed.
        return args(s.text, packed), None if s.rejected else args(s.expected.encode(), False)
    if s.kind == "number":
        base = ["inverse", "-z", "9", "--full", "--"]
        return base + [s.text, b"0"], None if s.rejected else base + [s.expected.encode(), b"0"]
    if s.kind == "zone":
        def zone(z):
            return ["forward", b"--zone=" + z, "--full", "--", "36", "140"]
        return zone(s.text), None if s.rejected else zone(s.expected.encode())

    def datum(d):
        return ["forward", b"--datum=" + d, "-z", "9", "--full", "--", "36", "140"]
    return datum(s.text), None if s.rejected else datum(s.expected.encode())


def check_command(command):
    failures = 0
    checked = 0
    for s in read_spellings():
        case = command_case(command, s)
        if case is None:
            continue
        args, reference = case
        status, out, err = run(command, *args)
        checked += 1
        if s.rejected:
            # Angles and metres fail their row (1), zones and datums the
            # arguments (2).
            want = 1 if s.kind in ("angle", "packed", "number") else 2
            ok = status == want
            detail = f"exit {status}, not {want}"
        else:
            ref_status, ref_out, ref_err = run(command, *reference)
            ok = status == ref_status == 0 and out == ref_out
            # A value the projection cannot take (longitude 1, 138.8 degrees
            # from zone IX's meridian) is a bad row for the text and for its
            # value alike: the same words, which give where the value lies.
            ok = ok or (status == ref_status == 1 and out == ref_out and
                        unquoted(err) == unquoted(ref_err) and b"error" in err)
            detail = (f"exit {status} {out!r} {err!r}; {s.expected}: exit {ref_status} "
                      f"{ref_out!r} {ref_err!r}")
        if not ok:
            failures += 1
            print(f"{s.where()}: {detail}")
    print(f"{checked} spellings through {command}, {failures} failed")
    return failures == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--command", required=True, help="the gexo command to run")
    a = parser.parse_args()
    return 0 if check_command(a.command) else 1


if __name__ == "__main__":
    sys.exit(main())
