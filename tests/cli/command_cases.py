#!/usr/bin/env python3
"""The gexo command on a table of cases, byte for byte: arguments, standard
input and files in; standard output, the files written and the exit status
out, and what standard error must say.

The same table runs against the Linux build (ctest) and against gexo.exe
under Wine (scripts/test-windows.sh), so that both programs are held to the
same bytes: one-shot values, files and standard input, CSV with a
byte-order mark, CR LF line ends (kept, never added), Japanese column and
file names given on the command line, Shift_JIS (CP932) files as Japanese
spreadsheets save them, bad rows, data safety. Then a few checks that are
not a fixed text: several worker threads give the bytes of one; --fast stays
within 1e-8 m of the exact projection; and, on a terminal (a console window
under Wine), a Japanese message reads as Japanese.

Each case runs in an empty folder of its own with the files it names; {dir}
in an argument is that folder's full path as the program sees it (Z:\\...
under Wine) and {sep} the path separator.

Usage: command_cases.py [--wine WINE --redirect-host gexo_redirect_host.exe] COMMAND
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

UTF8_BOM = b"\xef\xbb\xbf"


class Case:
    def __init__(self, name, args, stdin=b"", files=None, stdout=b"", status=0, written=None,
                 stderr=(), no_stderr=False, tty=False, left=None, stdout_to=None):
        self.name = name
        self.args = args
        self.stdin = stdin
        self.files = files or {}
        self.stdout = stdout  # bytes, or None: not compared
        self.status = status
        self.written = written or {}  # file name -> bytes it must hold afterwards
        self.stderr = stderr  # texts that standard error must contain (UTF-8)
        self.no_stderr = no_stderr
        self.tty = tty  # run on a terminal and compare what it shows
        self.left = left  # the files the folder must hold afterwards (None: not compared)
        self.stdout_to = stdout_to  # standard output appended to this file, as ">>" does


TSUKUBA = ["36.103774791666666", "140.08785504166664"]
XY = b"11543.6883 22916.2436\n"

CASES = [
    # ---------------------------------------------------------------- one-shot
    Case("one-shot, decimal degrees", ["forward", "-z", "9"] + TSUKUBA, stdout=XY,
         no_stderr=True),
    Case("one-shot, Roman zone and colons", ["forward", "-z", "IX", "36:06:13.58925",
                                             "140:05:16.27815"], stdout=XY),
    Case("one-shot, degree, minute and second signs",
         ["forward", "-z", "9", "36°06′13.58925″", "140°05′16.27815″"], stdout=XY),
    Case("one-shot, 度分秒", ["forward", "-z", "9", "36度06分13.58925秒", "140度05分16.27815秒"],
         stdout=XY),
    Case("one-shot, packed DDDMMSS.sss", ["forward", "-z", "9", "--packed", "360613.58925",
                                          "1400516.27815"], stdout=XY),
    Case("one-shot, convergence and scale", ["forward", "-z", "9", "-c", "-k"] + TSUKUBA,
         stdout=b"11543.6883 22916.2436 0.149977464 0.999906469\n"),
    Case("one-shot, Tokyo datum, zone XIII", ["forward", "-d", "tokyo", "-z", "13", "43", "145"],
         stdout=b"-110806.2146 61142.3568\n"),
    Case("one-shot, inverse", ["inverse", "-z", "9", "11543.6883", "22916.2436"],
         stdout=b"36.103774791 140.087855042\n"),
    Case("one-shot, inverse of a negative X after --",
         ["inverse", "-z", "9", "--", "-100000", "-20000"],
         stdout=b"35.098410001 139.613962201\n"),
    Case("one-shot, a bad value", ["forward", "-z", "9", "abc", "140"], stdout=b"nan nan\n",
         status=1, stderr=["argument 1: error: latitude 'abc' is not a number"]),
    Case("one-shot, values not in pairs", ["forward", "-z", "9", "36", "140", "37"], status=2,
         stderr=["the values come in pairs (LAT LON); 3 values were given"]),
    Case("unknown zone", ["forward", "-z", "20", "36", "140"], status=2,
         stderr=["unknown zone '20'"]),
    Case("help shows the examples in UTF-8", ["forward", "--help"], stdout=None,
         stderr=(), status=0),
    # ---------------------------------------------------------------- files
    Case("standard input, blank-separated, CR LF, comments, blank lines and Japanese kept",
         ["forward", "-z", "9"],
         stdin=b"# \xe6\xb8\xac\xe7\x82\xb9\r\n36.1 140.1\r\n\r\n35.9 139.8 "
               b"\xe5\x90\x8d\xe5\x89\x8d\r\n",
         stdout=b"# \xe6\xb8\xac\xe7\x82\xb9\r\n36.1 140.1 11127.8052 24010.8840\r\n\r\n"
                b"35.9 139.8 \xe5\x90\x8d\xe5\x89\x8d -11094.1846 -3008.9451\r\n"),
    Case("standard input, LF only: no CR added", ["forward", "-z", "9", "-r"],
         stdin=b"36.1 140.1\n35.9 139.8\n",
         stdout=b"11127.8052 24010.8840\n-11094.1846 -3008.9451\n"),
    Case("files by -i and -o, convergence and scale", ["forward", "-z", "9", "-c", "-k", "-i",
                                                       "points.txt", "-o", "points_xy.txt"],
         files={"points.txt": b"36.1 140.1\n35.9 139.8\n"},
         written={"points_xy.txt": b"36.1 140.1 11127.8052 24010.8840 0.157119779 0.999907101\n"
                                   b"35.9 139.8 -11094.1846 -3008.9451 -0.019545747 0.999900112\n"},
         no_stderr=True),
    Case("CSV with a byte-order mark, CR LF and a header naming lat and lon",
         ["forward", "-z", "9", "-i", "survey.csv", "-o", "survey_xy.csv"],
         files={"survey.csv": UTF8_BOM + b"name,lat,lon\r\nA,36.1,140.1\r\nB,35.9,139.8\r\n"},
         written={"survey_xy.csv": UTF8_BOM + b"name,lat,lon,X_north,Y_east\r\n"
                  b"A,36.1,140.1,11127.8052,24010.8840\r\nB,35.9,139.8,-11094.1846,-3008.9451\r\n"}),
    Case("CSV, Japanese column names given on the command line",
         ["forward", "-z", "9", "--columns", "緯度,経度", "-i", "jp.csv"],
         files={"jp.csv": "点名,緯度,経度\r\n筑波,36.103774791666666,140.08785504166664\r\n"
                .encode()},
         stdout="点名,緯度,経度,X_north,Y_east\r\n筑波,36.103774791666666,140.08785504166664,"
                "11543.6883,22916.2436\r\n".encode()),
    Case("Japanese file names", ["forward", "-z", "9", "-r", "-i", "測点.csv", "-o", "結果.csv"],
         files={"測点.csv": b"lat,lon\n36.1,140.1\n"},
         written={"結果.csv": b"X_north,Y_east\n11127.8052,24010.8840\n"}),
    Case("a full path", ["inverse", "-z", "9", "-i", "{dir}{sep}plan.csv"],
         files={"plan.csv": b"x,y\r\n11543.6883,22916.2436\r\n"},
         stdout=b"x,y,lat,lon\r\n11543.6883,22916.2436,36.103774791,140.087855042\r\n"),
    Case("semicolons and a header", ["forward", "-z", "9", "--delimiter", ";", "--header",
                                     "--columns", "2,3"],
         stdin=b"id;B;L\n1;36.1;140.1\n",
         stdout=b"id;B;L;X_north;Y_east\n1;36.1;140.1;11127.8052;24010.8840\n"),
    Case("bad rows kept with empty fields, reported by line and column",
         ["forward", "-z", "9", "-i", "bad.csv"],
         files={"bad.csv": b"lat,lon\r\n36.1,140.1\r\nabc,140\r\n35.5\r\n"},
         stdout=b"lat,lon,X_north,Y_east\r\n36.1,140.1,11127.8052,24010.8840\r\nabc,140,,\r\n35.5,,,\r\n",
         status=1,
         stderr=["bad.csv:3:1: error: latitude 'abc' is not a number or an angle",
                 "bad.csv:4:5: error: no longitude", "2 of 3 rows failed"]),
    Case("a column name not in the header, named in the message",
         ["forward", "-z", "9", "--columns", "緯度,経度x", "-i", "jp.csv"],
         files={"jp.csv": "緯度,経度\n36,140\n".encode()}, status=1,
         stderr=["no longitude column named '経度x' in the header (緯度, 経度)"]),
    Case("a missing input file", ["forward", "-z", "9", "-i", "missing.txt"], status=1,
         stderr=["missing.txt: cannot open: No such file or directory"]),
    Case("an output file in a missing folder",
         ["forward", "-z", "9", "-i", "in.txt", "-o", "nofolder{sep}out.txt"],
         files={"in.txt": b"36 140\n"}, status=1, stderr=["cannot create"]),
    Case("--fast gives the exact text at 4 decimals here",
         ["forward", "-z", "9", "--fast", "-r", "-i", "in.txt"],
         files={"in.txt": b"36.1 140.1\n35.9 139.8\n36.103774791666666 140.08785504166664\n"},
         stdout=b"11127.8052 24010.8840\n-11094.1846 -3008.9451\n11543.6883 22916.2436\n"),
    # ---------------------------------------------------------------- Shift_JIS
    Case("Shift_JIS CSV as Japanese spreadsheets save it, Japanese column names on the command line",
         ["forward", "-z", "9", "--columns", "緯度,経度", "-i", "測点.csv", "-o", "結果.csv"],
         files={"測点.csv": "点名,緯度,経度,備考\r\n筑波,36.103774791666666,140.08785504166664,"
                           "①～Ⅲ\r\n".encode("cp932")},
         written={"結果.csv": "点名,緯度,経度,備考,X_north,Y_east\r\n筑波,36.103774791666666,"
                             "140.08785504166664,①～Ⅲ,11543.6883,22916.2436\r\n".encode("cp932")},
         no_stderr=True),
    Case("Shift_JIS CSV, the Japanese header found by itself, to standard output",
         ["forward", "-z", "9", "-i", "sj.csv"],
         files={"sj.csv": "名前,緯度,経度\r\n東京,35.68,139.76\r\n".encode("cp932")},
         stdout="名前,緯度,経度,X_north,Y_east\r\n東京,35.68,139.76,-35499.9040,-6637.9492\r\n"
         .encode("cp932")),
    Case("Shift_JIS CSV, a bad row's Japanese text in UTF-8 on standard error",
         ["forward", "-z", "9", "-i", "sj.csv"],
         files={"sj.csv": "名前,緯度,経度\r\n筑波,北緯三十六度,140.1\r\n".encode("cp932")}, status=1,
         stdout="名前,緯度,経度,X_north,Y_east\r\n筑波,北緯三十六度,140.1,,\r\n".encode("cp932"),
         stderr=["sj.csv:2:4: error: latitude '北緯三十六度' is not a number or an angle"]),
    # ---------------------------------------------------------------- what the file starts with
    Case("a title above the header: the message names the header line and --skip-lines",
         ["forward", "-i", "t.csv"],
         files={"t.csv": "基準点一覧\r\n\r\n点名,緯度,経度,系\r\nA,36.1,140.1,9\r\n".encode("cp932")},
         status=2, stderr=["t.csv has no header column named 系",
                           "line 3 names the columns: give --skip-lines 2"]),
    Case("--skip-lines copies a title unread and finds the header after it",
         ["forward", "--skip-lines", "2", "-i", "t.csv"],
         files={"t.csv": "基準点一覧\r\n\r\n点名,緯度,経度,系\r\nA,36.1,140.1,9\r\n".encode("cp932")},
         stdout="基準点一覧\r\n\r\n点名,緯度,経度,系,X_north,Y_east\r\nA,36.1,140.1,9,11127.8052,"
         "24010.8840\r\n".encode("cp932"), no_stderr=True),
    Case("--skip-lines in every file, a long title line too",
         ["forward", "-z", "9", "--skip-lines", "1", "-r", "-i", "a.txt", "-i", "b.txt"],
         files={"a.txt": b"title\n36.1 140.1\n", "b.txt": b"#" * 300000 + b"\n36.1 140.1\n"},
         stdout=b"title\n11127.8052 24010.8840\n" + b"#" * 300000 + b"\n11127.8052 24010.8840\n"),
    Case("a title above the header with -z: a warning names the header line",
         ["forward", "-z", "9", "-i", "t.csv"],
         files={"t.csv": "基準点一覧\r\n点名,緯度,経度\r\nA,36.1,140.1\r\n".encode()}, status=1,
         stdout=None, stderr=["t.csv:1: not a header, so columns 1 and 2 are read; line 2 names "
                              "the columns: give --skip-lines 1"]),
    Case("--columns names that the first line lacks: the message names the header line",
         ["forward", "-z", "9", "--columns", "緯度,経度", "-i", "t.csv"],
         files={"t.csv": "基準点一覧\r\n点名,緯度,経度\r\nA,36.1,140.1\r\n".encode()}, status=1,
         stderr=["t.csv:1: error: no latitude column named '緯度' in the header (基準点一覧)",
                 "line 2 names the columns: give --skip-lines 1"]),
    Case("one stray byte in Shift_JIS: still read as Shift_JIS, and said so",
         ["forward", "-i", "s.csv"],
         files={"s.csv": "点名,緯度,経度,系\r\n".encode("cp932") + b"A\x80,36.1,140.1,9\r\n"},
         stdout="点名,緯度,経度,系,X_north,Y_east\r\n".encode("cp932") +
         b"A\x80,36.1,140.1,9,11127.8052,24010.8840\r\n",
         stderr=["s.csv:2: 1 byte is not Shift_JIS (CP932) text (the first on this line); copied "
                 "as read. The file was read as Shift_JIS (CP932), as all but 1 of its first 36 "
                 "bytes fit it", "if it is UTF-8, give --encoding utf-8"]),
    Case("UTF-16 without a byte-order mark: said once",
         ["forward", "-z", "9", "-i", "u.txt"],
         files={"u.txt": "lat lon\r\n36.1 140.1\r\n".encode("utf-16-le")}, status=1,
         stderr=["u.txt: the file looks like UTF-16 without a byte-order mark"]),
    Case("the inverse prints longitudes in (-180, 180]",
         ["inverse", "-z", "19", "--no-warnings", "-c", "0", "9000000", "0", "-9000000"],
         stdout=b"11.554157319 -141.117598111 23.643385007\n"
                b"11.554157319 89.117598111 -23.643385007\n"),
    Case("X beyond a pole is a bad row that says so",
         ["inverse", "-z", "9", "1e9", "0"], stdout=b"nan nan\n", status=1,
         stderr=["argument 1: error: X '1e9' lies beyond the north pole: zone IX's X runs from "
                 "-13986109.6486 to 6015821.4166 m (a wrong unit or column?)"]),
    Case("a longitude 90 degrees or more from the meridian is a bad row, --fast too",
         ["forward", "-z", "9", "--fast", "36", "40"], stdout=b"nan nan\n", status=1,
         stderr=["argument 2: error: longitude '40' lies 99.8 degrees west of zone IX's central "
                 "meridian (139°50′E): the projection gives X and Y only less than 90 degrees "
                 "from it"]),
    Case("convergence and scale at the poles: the limits along the meridian",
         ["forward", "-z", "9", "--no-warnings", "-c", "-k", "--", "90", "141", "-90",
          "139.83333333333334"],
         stdout=b"6015821.4166 0.0000 1.166666667 0.999900000\n"
                b"-13986109.6487 0.0000 0.000000000 0.999900000\n"),
    Case("a huge longitude is a bad row that names it whole, --fast too",
         ["forward", "-z", "9", "--", "36", "1e300", "36", "-1e20", "36", "859.8"],
         stdout=b"nan nan\nnan nan\nnan nan\n", status=1,
         stderr=["argument 2: error: longitude '1e300' is no longitude: beyond 720 degrees east "
                 "or west (a wrong column or unit?)",
                 "argument 4: error: longitude '-1e20' is no longitude",
                 "argument 6: error: longitude '859.8' is no longitude"]),
    Case("the same with --fast",
         ["forward", "-z", "9", "--fast", "36", "1e300"], stdout=b"nan nan\n", status=1,
         stderr=["argument 2: error: longitude '1e300' is no longitude"]),
    # ---------------------------------------------------------------- data safety
    Case("the input as the output is refused, the file left as it was",
         ["forward", "-z", "9", "-i", "a.csv", "-o", "a.csv"],
         files={"a.csv": b"lat,lon\r\n36,140\r\n"}, status=1,
         written={"a.csv": b"lat,lon\r\n36,140\r\n"}, left=["a.csv"],
         stderr=["a.csv: is the input file a.csv"]),
    Case("the input as the output by its full path is refused",
         ["forward", "-z", "9", "-i", "a.csv", "-o", "{dir}{sep}a.csv"],
         files={"a.csv": b"lat,lon\n36,140\n"}, status=1,
         written={"a.csv": b"lat,lon\n36,140\n"}, stderr=["is the input file a.csv"]),
    Case("a failed run leaves an existing output as it was, no temporary file",
         ["forward", "-z", "9", "--columns", "B,L", "-i", "a.csv", "-o", "out.csv"],
         files={"a.csv": b"lat,lon\n36,140\n", "out.csv": b"old\r\n"}, status=1,
         written={"out.csv": b"old\r\n"}, left=["a.csv", "out.csv"],
         stderr=["no latitude column named 'B'"]),
    Case("a good run replaces an existing output, no temporary file",
         ["forward", "-z", "9", "-r", "-i", "a.csv", "-o", "out.csv"],
         files={"a.csv": b"lat,lon\n36.1,140.1\n", "out.csv": b"old, longer than the new\r\n"},
         written={"out.csv": b"X_north,Y_east\n11127.8052,24010.8840\n"}, left=["a.csv", "out.csv"]),
    Case("standard output onto the input file is refused, the file left as it was",
         ["forward", "-z", "9", "-i", "a.csv"], stdout_to="a.csv",
         files={"a.csv": b"lat,lon\n36,140\n"}, status=1, stdout=None,
         written={"a.csv": b"lat,lon\n36,140\n"}, stderr=["standard output is the input file a.csv"]),
    Case("a folder as the output", ["forward", "-z", "9", "-i", "a.csv", "-o", "sub"],
         files={"a.csv": b"36 140\n", "sub/.keep": b""}, status=1, stderr=["sub: is a directory"]),
    # ---------------------------------------------------------------- terminal
    Case("a Japanese message on a terminal", ["forward", "-z", "9", "--columns", "緯度,経度x",
                                              "-i", "jp.csv"],
         files={"jp.csv": "緯度,経度\n36,140\n".encode()}, status=1, tty=True,
         stderr=["no longitude column named '経度x' in the header (緯度, 経度)"]),
    Case("many messages on a terminal, the last one too",
         ["forward", "-z", "9", "-i", "bad.txt"],
         files={"bad.txt": b"x y\n" * 150}, status=1, tty=True,
         stderr=["bad.txt:1:1: error:", "bad.txt:100:1: error:", "150 of 150 rows failed"]),
]


def cp932_table():
    """Windows' CP932, from Python's cp932 codec: every code decoded to its
    character, and the code Windows writes for each character. The codec
    decodes five bytes more (80, A0, FD to FF, to U+0080 and private-use
    characters, as Windows does by best fit alone), which are not CP932; and
    it encodes the characters of NEC's selection of IBM's extensions with
    that selection's codes (ED and EE), where Windows writes IBM's codes, and
    JIS's or row 13's where those have the character: of the codes of a
    character, Windows writes the lowest outside ED and EE."""
    best_fit = {b"\x80", b"\xa0", b"\xfd", b"\xfe", b"\xff"}
    codes = {}
    for b in range(0x80, 0x100):
        try:
            codes[bytes([b])] = bytes([b]).decode("cp932")
        except UnicodeDecodeError:
            pass
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in range(0x40, 0x100):
            code = bytes([lead, trail])
            try:
                text = code.decode("cp932")
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                codes[code] = text
    decode = {c: t for c, t in codes.items() if c not in best_fit}
    encode = {}
    for c, t in sorted(decode.items()):
        if t not in encode or (encode[t][0] in (0xED, 0xEE) and c[0] not in (0xED, 0xEE)):
            encode[t] = c
    return decode, encode, best_fit


def table_cases():
    decode, encode, best_fit = cp932_table()
    # Each code on a comment line of its own, copied through; a row after them.
    row_in, row_out = b"36.1 140.1\n", b"36.1 140.1 11127.8052 24010.8840\n"
    sjis = b"".join(b"#" + c + b"\n" for c in decode) + b"".join(b"#" + c + b"\n" for c in best_fit)
    utf8 = "".join("#" + t + "\n" for t in decode.values()).encode() + "#\ufffd\n".encode() * 5
    chars = sorted(encode)
    return [
        Case(f"every code of Windows' CP932 ({len(decode)}) to UTF-8, stray bytes as U+FFFD",
             ["forward", "-z", "9", "--output-encoding", "utf-8", "-i", "all.txt"],
             files={"all.txt": sjis + row_in}, stdout=utf8 + row_out,
             stderr=["5 bytes are not Shift_JIS (CP932) text", "written as U+FFFD"]),
        Case(f"every character of CP932 ({len(chars)}) from UTF-8, in the codes Windows writes",
             ["forward", "-z", "9", "--output-encoding", "cp932", "-i", "all.txt"],
             files={"all.txt": "".join("#" + t + "\n" for t in chars).encode() + row_in},
             stdout=b"".join(b"#" + encode[t] + b"\n" for t in chars) + row_out, no_stderr=True),
        Case("Shift_JIS written by Python's cp932 codec: NEC's selection read, zones in it",
             ["forward", "--output-encoding", "utf-8", "-i", "py.csv"],
             files={"py.csv": "名前,緯度,経度,系\r\n".encode("cp932") +
                    b"\xee\xe0\xed\x95,36.1,140.1,\xee\xf7\r\n" +
                    b"\x87\x40,36.1,140.1,\xfa\x52\r\n"},
             stdout="名前,緯度,経度,系,X_north,Y_east\r\n髙﨑,36.1,140.1,ⅸ,11127.8052,24010.8840\r\n"
             "①,36.1,140.1,Ⅸ,11127.8052,24010.8840\r\n".encode(), no_stderr=True),
        Case("CESU-8 (U+2000A) and a surrogate like an escaped comma, to CP932: one line per line",
             ["forward", "-z", "9", "--csv", "--output-encoding", "cp932"],
             stdin="点名,緯度,経度\n".encode() + b"\xed\xa1\x80\xed\xb0\x8a,36.1,140.1\n"
             b"\xed\xb0\xac,36.1,140.1\n",
             stdout="点名,緯度,経度,X_north,Y_east\n".encode("cp932") +
             b"??????,36.1,140.1,11127.8052,24010.8840\n???,36.1,140.1,11127.8052,24010.8840\n",
             stderr=["<stdin>:2: 9 bytes are not UTF-8 text", "written as '?'"]),
    ]


CASES += table_cases()


class Runner:
    def __init__(self, command, wine, redirect_host=None):
        self.command = os.path.abspath(command)
        self.wine = wine
        self.redirect_host = redirect_host and os.path.abspath(redirect_host)

    def host_path(self, path):
        if not self.wine:
            return path
        return "Z:" + os.path.realpath(path).replace("/", "\\")

    def argv(self, args, folder):
        sep = "\\" if self.wine else "/"
        out = [a.replace("{dir}", self.host_path(folder)).replace("{sep}", sep) for a in args]
        return ([self.wine] if self.wine else []) + [self.command] + out

    def run(self, args, folder, stdin=b"", tty=False, stdout_to=None):
        argv = [a.encode() for a in self.argv(args, folder)]
        if stdout_to and self.wine:
            # Windows opens the file (see redirect_host.cpp).
            argv = [a.encode() for a in [self.wine, self.redirect_host,
                                         self.host_path(os.path.join(folder, stdout_to)),
                                         self.host_path(self.command)] + self.argv(args, folder)[2:]]
        elif stdout_to:
            with open(os.path.join(folder, stdout_to), "ab") as out:
                p = subprocess.run(argv, cwd=folder, input=stdin, stdout=out,
                                   stderr=subprocess.PIPE, timeout=120)
            return p.returncode, b"", p.stderr
        if tty:
            # script(1) gives the program a terminal (under Wine a console
            # window drawn on it) and copies what it shows.
            line = " ".join("'" + a.decode().replace("'", "'\\''") + "'" for a in argv)
            p = subprocess.run(["script", "-qec", line, "/dev/null"], cwd=folder,
                               input=b"", capture_output=True, timeout=120)
            shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", b"", p.stdout)
            return p.returncode, b"", shown
        p = subprocess.run(argv, cwd=folder, input=stdin, capture_output=True, timeout=120)
        return p.returncode, p.stdout, p.stderr


def squeeze(b):
    """Text without blanks and line ends: a terminal wraps and moves the cursor."""
    return re.sub(r"\s+", "", b.decode("utf-8", "replace"))


def run_case(r, c, work):
    folder = tempfile.mkdtemp(dir=work)
    for name, data in c.files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    if c.stdout_to and r.wine and not r.redirect_host:
        return None, b""
    status, out, err = r.run(c.args, folder, c.stdin, c.tty, c.stdout_to)
    problems = []
    if c.tty:
        # script(1) passes the exit status on since util-linux 2.35 (-e).
        if status != c.status:
            problems.append(f"exit status {status}, expected {c.status}")
        for text in c.stderr:
            if squeeze(text.encode()) not in squeeze(err):
                problems.append(f"the terminal does not show {text!r}")
        return problems, err
    if status != c.status:
        problems.append(f"exit status {status}, expected {c.status}")
    if c.stdout is not None and out != c.stdout:
        problems.append(f"standard output:\n  got      {out!r}\n  expected {c.stdout!r}")
    for name, data in c.written.items():
        path = os.path.join(folder, name)
        got = open(path, "rb").read() if os.path.exists(path) else None
        if got != data:
            problems.append(f"{name}:\n  got      {got!r}\n  expected {data!r}")
    text = err.decode("utf-8", "replace")
    for want in c.stderr:
        if want not in text:
            problems.append(f"standard error lacks {want!r}")
    if c.no_stderr and err:
        problems.append(f"standard error not empty: {text!r}")
    if c.left is not None and sorted(os.listdir(folder)) != sorted(c.left):
        problems.append(f"the folder holds {sorted(os.listdir(folder))}, expected {sorted(c.left)}")
    if c.name.startswith("help"):
        if "36°06′13.58925″" not in out.decode("utf-8", "replace"):
            problems.append("the help's examples are not in UTF-8")
    return problems, err


def check_threads(r, work):
    """Several worker threads give the very bytes of one, over several blocks."""
    folder = tempfile.mkdtemp(dir=work)
    lines = []
    for i in range(40000):
        lat = 30 + (i * 7919 % 100000) / 10000.0
        lon = 135 + (i * 104729 % 100000) / 10000.0
        lines.append(f"{lat:.7f}\t{lon:.7f}\tpt{i}\r\n" if i % 3 else f"{lat:.7f} {lon:.7f}\n")
    with open(os.path.join(folder, "big.txt"), "w", newline="") as f:
        f.write("".join(lines))
    outs = []
    for j in ("1", "4"):
        status, out, err = r.run(["forward", "-z", "6", "-j", j, "-i", "big.txt"], folder)
        if status != 0:
            return [f"-j {j}: exit status {status}: {err!r}"]
        outs.append(out)
    problems = []
    if outs[0] != outs[1]:
        problems.append("-j 4 differs from -j 1")
    count = outs[0].count(b"\n")
    if count != len(lines):
        problems.append(f"{count} lines out, {len(lines)} in")
    return problems


def check_interrupt(r, work):
    """Ctrl+C while the output is being written (the command reading the
    terminal): the run ends with a failure status, the existing output is
    left as it was and the temporary file is gone."""
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, "out.txt"), "wb") as f:
        f.write(b"old\n")
    argv = r.argv(["forward", "-z", "9", "-o", "out.txt"], folder)
    line = " ".join("'" + a.replace("'", "'\\''") + "'" for a in argv) + "; echo status=$?"
    p = subprocess.Popen(["script", "-qec", line, "/dev/null"], cwd=folder, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    time.sleep(1.0)
    p.stdin.write(b"36 140\r")
    p.stdin.flush()
    time.sleep(1.5)
    during = sorted(os.listdir(folder))
    p.stdin.write(b"\x03")
    p.stdin.flush()
    try:
        shown, _ = p.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        return ["the run did not end on Ctrl+C"]
    problems = []
    if not any(n.startswith(".out.txt.gexo-") for n in during):
        problems.append(f"no temporary file while the run went on: {during}")
    # The shell around the command may end with it (by the same signal on
    # POSIX): then script(1) reports the status.
    m = re.search(rb"status=(\d+)", shown)
    status = int(m.group(1)) if m else p.returncode
    if status == 0:
        problems.append("the status after Ctrl+C is 0")
    if sorted(os.listdir(folder)) != ["out.txt"]:
        problems.append(f"left behind: {sorted(os.listdir(folder))}")
    if open(os.path.join(folder, "out.txt"), "rb").read() != b"old\n":
        problems.append("the output was changed")
    return problems


def check_fast(r, work):
    """--fast within 1e-8 m of the exact projection, forward and inverse,
    within 10 degrees of the central meridian, latitudes -80 to 80 (zone IX,
    139 deg 50')."""
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, "grid.txt"), "w") as f:
        for i in range(161):
            for j in range(41):
                f.write(f"{-80 + i} {139.8333333333 - 10 + 0.5 * j}\n")
    got = {}
    for how in ("exact", "fast"):
        extra = ["--fast"] if how == "fast" else []
        status, out, err = r.run(["forward", "-z", "9", "--full", "-r", "-i", "grid.txt"] + extra,
                                 folder)
        if status != 0:
            return [f"{how}: exit status {status}: {err!r}"], 0.0
        got[how] = [tuple(map(float, line.split())) for line in out.decode().splitlines()]
    worst = max(max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(got["exact"], got["fast"]))
    problems = [] if worst <= 1e-8 else [f"--fast differs from the exact path by {worst:.3g} m"]
    # The inverse of the exact results, both ways; degrees to metres on the
    # ground (a degree of latitude is at most 111.7 km).
    with open(os.path.join(folder, "grid_xy.txt"), "w") as f:
        f.writelines(f"{x!r} {y!r}\n" for x, y in got["exact"])
    back = {}
    for how in ("exact", "fast"):
        extra = ["--fast"] if how == "fast" else []
        status, out, err = r.run(["inverse", "-z", "9", "--full", "-r", "-i", "grid_xy.txt"] + extra,
                                 folder)
        if status != 0:
            return problems + [f"inverse {how}: exit status {status}: {err!r}"], worst
        back[how] = [tuple(map(float, line.split())) for line in out.decode().splitlines()]
    inverse_worst = max(
        max(abs(a[0] - b[0]), abs(a[1] - b[1]) * math.cos(math.radians(a[0]))) * 111700.0
        for a, b in zip(back["exact"], back["fast"]))
    if inverse_worst > 1e-8:
        problems.append(f"inverse --fast differs from the exact inverse by {inverse_worst:.3g} m")
    return problems, max(worst, inverse_worst)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", help="run the command under this Wine loader")
    ap.add_argument("--redirect-host", help="under Wine: gexo_redirect_host.exe, for the cases "
                    "whose standard output is a file")
    ap.add_argument("command")
    a = ap.parse_args()
    r = Runner(a.command, a.wine, a.redirect_host)
    if a.wine:
        # The first Wine program starts Wine's own background programs, which
        # keep the standard streams they were given: let them have none, or
        # every later run would wait for them to end.
        subprocess.run([a.wine, r.command, "--version"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    work = tempfile.mkdtemp(prefix="gexo-cases.")
    failed = 0
    skipped = 0
    try:
        for c in CASES:
            if c.tty and not shutil.which("script"):
                print(f"skipped (no script(1)): {c.name}")
                skipped += 1
                continue
            started = time.monotonic()
            problems, _ = run_case(r, c, work)
            took = time.monotonic() - started
            if problems is None:
                print(f"skipped (no --redirect-host): {c.name}")
                skipped += 1
                continue
            print(("ok    " if not problems else "FAIL  ") + f"{c.name} ({took:.2f} s)")
            for p in problems:
                print("      " + p.replace("\n", "\n      "))
            failed += bool(problems)
        problems = check_threads(r, work)
        print(("ok    " if not problems else "FAIL  ") + "-j 4 gives the bytes of -j 1")
        for p in problems:
            print("      " + p)
        failed += bool(problems)
        if shutil.which("script"):
            problems = check_interrupt(r, work)
            print(("ok    " if not problems else "FAIL  ") +
                  "Ctrl+C leaves the output as it was and no temporary file")
            for p in problems:
                print("      " + p)
            failed += bool(problems)
        problems, worst = check_fast(r, work)
        print(("ok    " if not problems else "FAIL  ") +
              f"--fast within 1e-8 m of the exact path both ways (largest difference {worst:.2g} m)")
        for p in problems:
            print("      " + p)
        failed += bool(problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    total = len(CASES) - skipped + 2 + bool(shutil.which("script"))
    print(f"{total - failed} of {total} command cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
