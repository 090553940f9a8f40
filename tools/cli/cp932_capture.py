#!/usr/bin/env python3
"""CP932 as glibc's iconv converts it, captured for a build whose C library
has no CP932: the command in WebAssembly (charset_table.cpp), whose output
must be byte for byte the Linux command's. Every single byte and every
two-byte code is decoded by the build machine's iconv, and every code point of
the Basic Multilingual Plane encoded, one at a time; the results are written
as the C++ header that charset_table.cpp reads.

    cp932_capture.py OUT.h
"""

import ctypes
import ctypes.util
import sys

NONE = 0xFFFFFFFF


def converter(to, frm):
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t)]
    cd = libc.iconv_open(to.encode(), frm.encode())
    if cd is None or cd == ctypes.c_void_p(-1).value:
        sys.exit(f"cp932_capture.py: this C library's iconv cannot convert {frm} to {to}")
    out = ctypes.create_string_buffer(64)

    def convert(data):
        libc.iconv(cd, None, None, None, None)  # the initial state
        inbuf = ctypes.c_char_p(data)
        inleft = ctypes.c_size_t(len(data))
        outp = ctypes.c_char_p(ctypes.addressof(out))
        outleft = ctypes.c_size_t(len(out))
        r = libc.iconv(cd, ctypes.byref(inbuf), ctypes.byref(inleft), ctypes.byref(outp),
                       ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        return out.raw[:len(out) - outleft.value]

    return convert


def code_points(utf32):
    return [int.from_bytes(utf32[i:i + 4], "little") for i in range(0, len(utf32), 4)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    decode = converter("UTF-32LE", "CP932")
    encode = converter("CP932", "UTF-32LE")

    single = [NONE] * 256
    for b in range(256):
        r = decode(bytes([b]))
        if r is not None and len(r) == 4:
            single[b] = code_points(r)[0]
    pairs = []
    for lead in range(256):
        if single[lead] != NONE:
            continue
        for trail in range(256):
            r = decode(bytes([lead, trail]))
            if r is not None and len(r) == 4:
                pairs.append((lead << 8 | trail, code_points(r)[0]))
    codes = []
    for cp in range(1, 0x10000):
        if 0xD800 <= cp < 0xE000:
            continue
        r = encode(cp.to_bytes(4, "little"))
        if r is not None and 1 <= len(r) <= 2:
            codes.append((cp, int.from_bytes(r, "big")))
    if not pairs or not codes:
        sys.exit("cp932_capture.py: iconv gave no CP932 codes")

    def rows(items, fmt, per_line):
        lines = []
        for i in range(0, len(items), per_line):
            lines.append("    " + " ".join(fmt(x) for x in items[i:i + per_line]))
        return "\n".join(lines)

    text = f"""// Made by tools/cli/cp932_capture.py from the build machine's iconv; do not edit.
// CP932 as glibc converts it: {sum(s != NONE for s in single)} single bytes, {len(pairs)} two-byte codes,
// {len(codes)} code points that encode.
#pragma once

#include <cstdint>

namespace gexo_cli::cp932_captured {{

inline constexpr std::uint32_t none = 0x{NONE:X};

// The code point of each byte by itself, or none.
inline constexpr std::uint32_t single[256] = {{
{rows(single, lambda v: f"0x{v:X},", 8)}
}};

struct pair {{
    std::uint16_t code; // lead << 8 | trail
    std::uint16_t code_point;
}};

// The two-byte codes, in order of code.
inline constexpr pair pairs[] = {{
{rows(pairs, lambda p: f"{{0x{p[0]:04X}, 0x{p[1]:04X}}},", 6)}
}};

struct encoded {{
    std::uint16_t code_point;
    std::uint16_t code; // a byte below 0x100, lead << 8 | trail above
}};

// What each code point encodes to, in order of code point.
inline constexpr encoded codes[] = {{
{rows(codes, lambda p: f"{{0x{p[0]:04X}, 0x{p[1]:04X}}},", 6)}
}};

}} // namespace gexo_cli::cp932_captured
"""
    try:
        with open(sys.argv[1], "w", encoding="utf-8") as f:
            f.write(text)
    except OSError as e:
        sys.exit(f"cp932_capture.py: {sys.argv[1]}: {e.strerror}")


if __name__ == "__main__":
    main()
