"""Angles, zones and datums as text: the table of spellings that every reader
of gexo runs (tests/text/spellings.tsv), the library's tables as the package
gives them, and the package's own forms (arrays, errors)."""

import importlib.util
import math
import struct

import numpy as np
import pytest

import gexo
from conftest import ORIGINS, REPO

_spec = importlib.util.spec_from_file_location("spellings", REPO / "tests" / "text" / "spellings.py")
spellings = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(spellings)
ROWS = spellings.read_spellings()


def bits(v):
    return struct.unpack("<Q", struct.pack("<d", v))[0]


def text_argument(s):
    """The text as a user would pass it: str, or bytes when it is not UTF-8."""
    return s.utf8 if s.utf8 is not None else s.text


@pytest.mark.parametrize("s", [r for r in ROWS if r.kind in ("angle", "packed")],
                         ids=lambda s: f"line{s.line}")
def test_angles_read_as_the_table_says(s):
    axis = None if s.axis == "any" else s.axis
    packed = s.kind == "packed"
    if s.rejected:
        with pytest.raises(ValueError):
            gexo.parse_angle(text_argument(s), axis, packed)
        assert math.isnan(gexo.parse_angle(text_argument(s), axis, packed, errors="nan"))
    else:
        assert bits(gexo.parse_angle(text_argument(s), axis, packed)) == bits(float(s.expected))


@pytest.mark.parametrize("s", [r for r in ROWS if r.kind == "zone"], ids=lambda s: f"line{s.line}")
def test_zones_read_as_the_table_says(s):
    if s.rejected:
        with pytest.raises(ValueError, match="zone must be 1 to 19 or I to XIX"):
            gexo.parse_zone(text_argument(s))
        with pytest.raises(ValueError):
            gexo.forward(36.0, 140.0, text_argument(s))
    else:
        assert gexo.parse_zone(text_argument(s)) == int(s.expected)
        assert gexo.Projection(text_argument(s)).zone == int(s.expected)


@pytest.mark.parametrize("s", [r for r in ROWS if r.kind == "datum"], ids=lambda s: f"line{s.line}")
def test_datums_read_as_the_table_says(s):
    if s.rejected:
        with pytest.raises(ValueError, match="datum must be"):
            gexo.parse_datum(text_argument(s))
        with pytest.raises(ValueError):
            gexo.Projection(9, text_argument(s))
    else:
        assert gexo.parse_datum(text_argument(s)) == s.expected
        assert gexo.Projection(9, text_argument(s)).datum == s.expected


def test_the_table_has_every_kind():
    assert {r.kind for r in ROWS} == {"angle", "packed", "number", "zone", "datum"}
    assert len([r for r in ROWS if r.rejected]) > 100


def test_the_zones_are_the_librarys_table():
    # The published origins (conftest) and EPSG codes, by zone.
    assert gexo.ROMAN == ("I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII",
                          "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX")
    for number, (lat, lon) in enumerate(ORIGINS, 1):
        p = gexo.Projection(number, "jgd2011")
        assert p.epsg == 6668 + number
        assert gexo.Projection(number, "jgd2000").epsg == 2442 + number
        assert gexo.Projection(number, "tokyo").epsg == 30160 + number
        x, y = p.forward(lat, lon)
        assert abs(x) < 1e-6 and abs(y) < 1e-6


def test_arrays_of_texts_and_their_errors():
    got = gexo.parse_angle(np.array([["36:30", "北緯36度30分"], ["３６．５", "N36.5"]]))
    assert got.shape == (2, 2) and (got == 36.5).all()
    with pytest.raises(ValueError, match=r"latitude 'W36' has a longitude's hemisphere .*element 1"):
        gexo.parse_angle(["36", "W36"], axis="latitude")
    got = gexo.parse_angle(["36", "W36", "x"], axis="latitude", errors="nan")
    assert got[0] == 36.0 and np.isnan(got[1:]).all()
    with pytest.raises(TypeError):
        gexo.parse_angle([36.5])
    with pytest.raises(ValueError, match="axis must be"):
        gexo.parse_angle("36", axis="lat")
    with pytest.raises(ValueError, match="errors must be"):
        gexo.parse_angle("36", errors="ignore")


def test_text_that_is_not_text():
    # The surrogates that stand for undecodable bytes, and lone surrogates.
    with pytest.raises(ValueError, match="not text"):
        gexo.parse_angle("36\udcb0")
    with pytest.raises(ValueError):
        gexo.parse_angle("36\ud800")
    with pytest.raises(ValueError):
        gexo.parse_zone(b"\xef\x3cY")  # once read as zone 9
    with pytest.raises(ValueError):
        gexo.parse_zone("ⅪⅩ")  # once read as XIX


@pytest.mark.parametrize("value, style, decimals, text", [
    (36.103774791666666, "dms", 5, "36°06′13.58925″"),
    (36.103774791666666, "colon", 5, "36:06:13.58925"),
    (36.103774791666666, "packed", 5, "360613.58925"),
    (-140.08785504166667, "dms", 3, "-140°05′16.278″"),
    (36.0 + 6.0 / 60 + 59.999996 / 3600, "dms", 5, "36°07′00.00000″"),
    (36.5, "decimal", 5, "36.5"),
    (float("nan"), "dms", 5, "nan"),
])
def test_format_angle(value, style, decimals, text):
    assert gexo.format_angle(value, style, decimals) == text
    if style in ("dms", "colon", "packed") and not math.isnan(value):
        back = gexo.parse_angle(text, packed=style == "packed")
        assert abs(back - value) <= 0.5 / 3600 / 10 ** decimals * (1 + 1e-9)


def test_format_angle_errors():
    with pytest.raises(ValueError, match="style must be one of decimal, dms, colon, packed"):
        gexo.format_angle(1.0, "DMS")
    with pytest.raises(ValueError, match="decimals must be 0 to 15"):
        gexo.format_angle(1.0, "dms", 16)
    with pytest.raises(TypeError):
        gexo.format_angle("36", "dms")
