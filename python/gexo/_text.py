"""Angles, zones and datums as people type them: the library's text layer
(gexo/text.hpp), the very reader of the gexo command and of the companion
DLL, so that the three accept and reject the same texts."""

from __future__ import annotations

from typing import Any, Dict, Optional, Tuple

import numpy as np

from . import _native
from ._args import utf8, zone_error

_AXES = {"latitude": 0, "longitude": 1, None: 2}
_ERRORS = ("raise", "nan")


def _axis_code(axis: Optional[str]) -> int:
    if axis not in _AXES:
        raise ValueError(f"axis must be 'latitude', 'longitude' or None, not {axis!r}")
    return _AXES[axis]


def _shown(text: Any) -> str:
    """A text as a message shows it: its repr, cut after 60 characters."""
    return repr(text) if len(text) <= 60 else repr(text[:60]) + f" (and {len(text) - 60} more)"


def _one_angle(text: Any, axis: int, packed: bool, name: str) -> Tuple[float, Optional[str]]:
    """The value of one text, or NaN and the sentence that says why not."""
    if not isinstance(text, (str, bytes)):
        raise TypeError(f"{name} must be text, not {text!r}")
    status, value = _native.parse_angle(utf8(text), axis, packed)
    if status == 0:
        return float(value), None
    return float("nan"), f"{name} {_shown(text)} {_native.text_problem(status, axis)}"


def parse_angle(text: Any, axis: Optional[str] = None, packed: bool = False,
                errors: str = "raise") -> Any:
    """Degrees from an angle written as text, as surveyors, survey documents
    and spreadsheets write it.

    Parameters
    ----------
    text : str, bytes, or array-like of them
        Decimal degrees (``"36.1037747917"``), degrees, minutes and seconds
        with their marks (``"36°06′13.58925″"``, ``"36d06m13.58925s"``,
        ``"36度06分13.58925秒"``, ``"北緯36度06分13.58925秒"``), colons
        (``"36:06:13.58925"``), with a sign or a hemisphere (``N``, ``S``,
        ``E``, ``W``, ``北緯``, ``南緯``, ``東経``, ``西経``), full-width
        characters as their ASCII forms (``"３６．１"``). The grammar is the
        gexo command's (docs/gexo.md, "What people type").
    axis : "latitude", "longitude" or None
        Which hemispheres the text may name: N and S (北緯, 南緯) for a
        latitude, E and W (東経, 西経) for a longitude; None takes any.
    packed : bool
        Read DDDMMSS.sss as survey software writes it (``"360613.58925"``).
    errors : "raise" or "nan"
        What a text that is no angle gives: a ValueError that says why, or NaN.

    Returns
    -------
    float, or a float64 array of the shape of an array-like of texts. The
    value is the double nearest to the exact value of the text.

    Examples
    --------
    >>> import gexo
    >>> gexo.parse_angle("36°06′13.58925″")
    36.103774791666666
    >>> gexo.parse_angle("東経140度05分16.27815秒", axis="longitude")
    140.08785504166667
    >>> gexo.parse_angle(["36:30", "N36.5", "３６．５"]).tolist()
    [36.5, 36.5, 36.5]
    >>> gexo.parse_angle("36°13″")
    Traceback (most recent call last):
    ...
    ValueError: angle '36°13″' has its unit marks out of order (degrees, then minutes, then seconds)
    """
    code = _axis_code(axis)
    if errors not in _ERRORS:
        raise ValueError(f"errors must be 'raise' or 'nan', not {errors!r}")
    name = axis or "angle"
    packed = bool(packed)
    if isinstance(text, (str, bytes)):
        value, problem = _one_angle(text, code, packed, name)
        if problem is not None and errors == "raise":
            raise ValueError(problem)
        return value
    texts = np.asarray(text, dtype=object)
    out = np.empty(texts.shape, dtype=np.float64)
    flat = out.reshape(-1)
    seen: Dict[Tuple[type, Any], Tuple[float, Optional[str]]] = {}
    for i, t in enumerate(texts.reshape(-1)):
        key = (type(t), t)
        if key not in seen:
            seen[key] = _one_angle(t, code, packed, name)
        value, problem = seen[key]
        if problem is not None and errors == "raise":
            raise ValueError(f"{problem} (element {i})")
        flat[i] = value
    return out


def format_angle(degrees: Any, style: str = "dms", decimals: int = 5) -> str:
    """An angle in degrees as text, as gexo prints it.

    The exact binary value is rounded once, in seconds, to ``decimals``
    decimals, so the seconds never print as 60: 59.999996″ with 5 decimals is
    the next minute's 00.00000″. Every text reads back through
    :func:`parse_angle` (``packed=True`` for the packed style).

    Parameters
    ----------
    degrees : float
    style : "dms", "colon", "packed" or "decimal"
        ``36°06′13.58925″``, ``36:06:13.58925``, ``360613.58925`` (DDDMMSS.sss),
        or the shortest decimal text that reads back to the same double.
    decimals : int
        Decimals of the seconds, 0 to 15.

    Examples
    --------
    >>> import gexo
    >>> gexo.format_angle(36.103774791666666)
    '36°06′13.58925″'
    >>> gexo.format_angle(-140.08785504166667, "colon", 3)
    '-140:05:16.278'
    >>> gexo.format_angle(36.103774791666666, "packed")
    '360613.58925'
    """
    if style not in _native.ANGLE_STYLES:
        raise ValueError(f"style must be one of {', '.join(_native.ANGLE_STYLES)}, not {style!r}")
    if isinstance(decimals, bool) or not isinstance(decimals, (int, np.integer)) or not (
            0 <= decimals <= _native.MAX_SECOND_DECIMALS):
        raise ValueError(f"decimals must be 0 to {_native.MAX_SECOND_DECIMALS}, not {decimals!r}")
    if isinstance(degrees, (str, bytes, bool)):
        raise TypeError(f"degrees must be a number, not {degrees!r}")
    try:
        value = float(degrees)
    except (TypeError, ValueError):
        raise TypeError(f"degrees must be a number, not {degrees!r}") from None
    return str(_native.format_angle(value, style, int(decimals)))


def parse_zone(text: Any) -> int:
    """The zone number of a zone written as text: ``"9"``, ``"09"``, ``"IX"``,
    ``"Ⅸ"``, ``"ⅩⅢ"``, ``"9系"``, ``"第Ⅸ系"``, ``"第九系"``, full-width digits.

    Raises ValueError for anything else, ``"ⅪⅩ"`` (no numeral) and invalid
    UTF-8 among it.

    >>> import gexo
    >>> gexo.parse_zone("第Ⅸ系"), gexo.parse_zone("ⅩⅢ"), gexo.parse_zone(" 19 ")
    (9, 13, 19)
    """
    if not isinstance(text, (str, bytes)):
        raise TypeError(f"zone text must be str or bytes, not {text!r}")
    number = int(_native.parse_zone(utf8(text)))
    if number == 0:
        raise zone_error(text)
    return number


def parse_datum(text: Any) -> str:
    """The datum a name stands for, as gexo's functions take it: ``"tokyo"``,
    ``"bessel"``, ``"jgd2000"``, ``"jgd2011"``, ``"grs80"``, ``"wgs84"``, the
    codes ``"0"`` to ``"2"`` (their ellipsoids' names) and the Japanese names
    (日本測地系, 日本測地系2000, 日本測地系2011), in any case.

    >>> import gexo
    >>> gexo.parse_datum("JGD2011"), gexo.parse_datum("日本測地系"), gexo.parse_datum("0")
    ('jgd2011', 'tokyo', 'bessel')
    """
    if not isinstance(text, (str, bytes)):
        raise TypeError(f"datum name must be str or bytes, not {text!r}")
    found = _native.parse_datum(utf8(text))
    if found is None:
        from ._args import _DATUM_HELP
        raise ValueError(f"datum must be {_DATUM_HELP}, not {text!r}")
    return str(found[0])


__all__ = ["parse_angle", "format_angle", "parse_zone", "parse_datum"]
