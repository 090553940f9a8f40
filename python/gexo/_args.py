"""Checking and decoding the arguments that are not arrays: zone, datum,
method, thread count, EPSG codes."""

from __future__ import annotations

import numbers
import operator
from typing import Any, Optional, Tuple

ROMAN = ("I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X",
         "XI", "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX")

# The datum names the gexo command accepts, and the ellipsoid code of each.
DATUM_CODES = {
    "bessel": 0, "tokyo": 0, "0": 0,
    "grs80": 1, "jgd2000": 1, "jgd2011": 1, "1": 1,
    "wgs84": 2, "2": 2,
}
# The name a datum code stands for when given as a number.
DATUM_NAMES = ("bessel", "grs80", "wgs84")

# The EPSG codes of zone I in each frame; zone n is the code + n - 1.
EPSG_BASES = {"jgd2011": 6669, "jgd2000": 2443, "tokyo": 30161}
# Which frame a datum name stands for when asking for its EPSG code.
FRAME_OF_DATUM = {"jgd2011": "jgd2011", "grs80": "jgd2011", "jgd2000": "jgd2000",
                  "tokyo": "tokyo", "bessel": "tokyo"}

METHODS = {"exact": 0, "fast": 1}

_DATUM_HELP = "bessel or tokyo (0), grs80, jgd2000 or jgd2011 (1), or wgs84 (2)"
ZONE_HELP = "1 to 19 or I to XIX"


def zone_error(zone: Any) -> ValueError:
    return ValueError(f"zone must be {ZONE_HELP}, not {zone!r}")


def zone_number(zone: Any) -> int:
    """The zone number (1 to 19) of a scalar zone: an integer, an integral
    float, a Roman numeral or a decimal number as text."""
    if isinstance(zone, str):
        text = zone.strip().upper()
        if text.isascii() and text.isdigit() and len(text) <= 2:
            number = int(text)
        elif text in ROMAN:
            return ROMAN.index(text) + 1
        else:
            raise zone_error(zone)
    elif isinstance(zone, bool) or getattr(zone, "dtype", None) == bool:
        raise zone_error(zone)
    elif isinstance(zone, numbers.Integral):
        number = int(zone)
    elif isinstance(zone, numbers.Real) and float(zone).is_integer():
        number = int(zone)
    else:
        raise zone_error(zone)
    if not 1 <= number <= 19:
        raise zone_error(zone)
    return number


def datum_code_and_name(datum: Any) -> Tuple[int, str]:
    """The ellipsoid code (0 Bessel, 1 GRS80, 2 WGS84) and the lower-case name
    of a datum given by name or code."""
    if isinstance(datum, str):
        name = datum.strip().lower()
        if name in DATUM_CODES:
            code = DATUM_CODES[name]
            return code, name if not name.isdigit() else DATUM_NAMES[code]
    elif isinstance(datum, numbers.Integral) and not isinstance(datum, bool):
        if 0 <= int(datum) <= 2:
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
    return None if frame is None else EPSG_BASES[frame] + zone - 1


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
    for frame, base in EPSG_BASES.items():
        if number is not None and base <= number < base + 19:
            return number - base + 1, frame
    raise ValueError(
        f"EPSG code must be one of 6669-6687 (JGD2011), 2443-2461 (JGD2000) or 30161-30179 "
        f"(Tokyo), not {code!r}")
