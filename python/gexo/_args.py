"""Checking and decoding the arguments that are not arrays: zone, datum,
method, thread count, EPSG codes. The facts (zones, datum names, EPSG codes)
and the readers of zone and datum texts are the library's, through _native."""

from __future__ import annotations

import numbers
import operator
from typing import Any, Optional, Tuple

from . import _native

# The zones and datums: the library's tables (gexo/zone.hpp, gexo/datum.hpp).
ROMAN = tuple(z[1] for z in _native.ZONES)
ZONE_FIRST = _native.ZONES[0][0]
ZONE_LAST = _native.ZONES[-1][0]
# Each datum name users type, the name it stands for, its ellipsoid code and
# the frame of its EPSG codes (None for WGS84).
_DATUM_NAMES = {text: (name, code, frame) for text, name, code, frame in _native.DATUM_NAMES}
# The name a datum code stands for when given as a number ("bessel" for 0).
DATUM_NAMES = tuple(_DATUM_NAMES[str(code)][0] for code, *_ in _native.ELLIPSOIDS)
# Which frame a datum name stands for when asking for its EPSG code.
FRAME_OF_DATUM = {name: frame for name, _, frame in _DATUM_NAMES.values() if frame is not None}

METHODS = {"exact": 0, "fast": 1}


def _datum_help() -> str:
    """ "bessel or tokyo (0), grs80, jgd2000 or jgd2011 (1), or wgs84 (2)", the
    names as the table writes them (Japanese names included)."""
    groups = []
    for code, name in enumerate(DATUM_NAMES):
        names = [t for t, (_, c, _f) in _DATUM_NAMES.items() if c == code and not t.isdigit()]
        words = ", ".join(names[:-1]) + " or " + names[-1] if len(names) > 1 else names[0]
        groups.append(f"{words} ({code})")
    return ", ".join(groups[:-1]) + ", or " + groups[-1]


_DATUM_HELP = _datum_help()
ZONE_HELP = f"{ZONE_FIRST} to {ZONE_LAST} or {ROMAN[0]} to {ROMAN[-1]}"


def zone_error(zone: Any) -> ValueError:
    return ValueError(f"zone must be {ZONE_HELP}, not {zone!r}")


def utf8(text: Any) -> bytes:
    """The bytes of a text for the library's readers: str as UTF-8 (the
    surrogates of undecodable bytes as those bytes), bytes as they are."""
    if isinstance(text, bytes):
        return text
    try:
        return str(text).encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        return b"\xff"  # no text: refused as not UTF-8


def zone_number(zone: Any) -> int:
    """The zone number of a scalar zone: an integer, an integral float, or a
    zone as text ("9", "IX", "Ⅸ", "第9系", the forms of gexo.parse_zone)."""
    if isinstance(zone, (str, bytes)):
        number = _native.parse_zone(utf8(zone))
        if number == 0:
            raise zone_error(zone)
        return int(number)
    elif isinstance(zone, bool) or getattr(zone, "dtype", None) == bool:
        raise zone_error(zone)
    elif isinstance(zone, numbers.Integral):
        number = int(zone)
    elif isinstance(zone, numbers.Real) and float(zone).is_integer():
        number = int(zone)
    else:
        raise zone_error(zone)
    if not ZONE_FIRST <= number <= ZONE_LAST:
        raise zone_error(zone)
    return number


def datum_code_and_name(datum: Any) -> Tuple[int, str]:
    """The ellipsoid code (0 Bessel, 1 GRS80, 2 WGS84) and the lower-case name
    of a datum given by name or code."""
    if isinstance(datum, (str, bytes)):
        found = _native.parse_datum(utf8(datum))
        if found is not None:
            name, code, _ = found
            return int(code), str(name)
    elif isinstance(datum, numbers.Integral) and not isinstance(datum, bool):
        if 0 <= int(datum) < len(DATUM_NAMES):
            return int(datum), DATUM_NAMES[int(datum)]
    raise ValueError(f"datum must be {_DATUM_HELP}, not {datum!r}")


def method_code(method: Any) -> int:
    if isinstance(method, str) and method.strip().lower() in METHODS:
        return METHODS[method.strip().lower()]
    raise ValueError(f"method must be 'exact' or 'fast', not {method!r}")


def thread_count(threads: Any) -> int:
    """threads as the engine takes it: 0 for one per core, else 1 or more."""
    if isinstance(threads, bool):
        raise TypeError(f"threads must be an integer, not {threads!r}")
    try:
        count = operator.index(threads)
    except TypeError:
        raise TypeError(f"threads must be an integer, not {threads!r}") from None
    if count < 0:
        raise ValueError(f"threads must be 0 (one per core) or more, not {count}")
    return min(count, 1 << 16)


def epsg_code(zone: int, datum_name: str) -> Optional[int]:
    frame = FRAME_OF_DATUM.get(datum_name)
    return None if frame is None else int(_native.ZONES[zone - ZONE_FIRST][4][frame])


def _epsg_help() -> str:
    """ "6669-6687 (JGD2011), 2443-2461 (JGD2000) or 30161-30179 (Tokyo)" """
    ranges = []
    for name, title, _ in reversed(_native.FRAMES):
        codes = [z[4][name] for z in _native.ZONES]
        ranges.append(f"{min(codes)}-{max(codes)} ({title})")
    return ", ".join(ranges[:-1]) + " or " + ranges[-1]


def from_epsg_code(code: Any) -> Tuple[int, str]:
    """The zone and datum name of an EPSG code of the three frames."""
    if isinstance(code, str):
        text = code.strip().upper()
        if text.startswith("EPSG:"):
            text = text[5:]
        number = int(text) if text.isdigit() else None
    elif isinstance(code, numbers.Integral) and not isinstance(code, bool):
        number = int(code)
    else:
        number = None
    found = None if number is None else _native.zone_of_epsg(number)
    if found is not None:
        return int(found[0]), str(found[1])
    raise ValueError(f"EPSG code must be one of {_epsg_help()}, not {code!r}")
