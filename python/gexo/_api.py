"""The module-level functions: forward, inverse, convergence, scale."""

from __future__ import annotations

from typing import Any, Optional, Tuple, Union, overload

from . import _arrays
from ._types import Coord, Datum, Float64Array, Method, Out2, Scalar, ZoneScalar, Zones


# A call on numbers gives numbers, one with an array gives arrays. The first
# form's arguments are also the second's, so mypy sees the two overlap: the
# first, more specific, is the one it picks.
@overload
def forward(lat: Scalar, lon: Scalar, zone: ZoneScalar,  # type: ignore[misc]
            datum: Datum = ..., method: Method = ..., threads: int = ...,
            out: None = ..., check: bool = ...) -> Tuple[float, float]: ...
@overload
def forward(lat: Coord, lon: Coord, zone: Zones, datum: Datum = ..., method: Method = ...,
            threads: int = ..., out: Optional[Out2] = ...,
            check: bool = ...) -> Tuple[Float64Array, Float64Array]: ...


def forward(lat: Coord, lon: Coord, zone: Zones, datum: Datum = "jgd2011",
            method: Method = "exact", threads: int = 1,
            out: Optional[Out2] = None, check: bool = True) -> Tuple[Any, Any]:
    """Latitude and longitude (degrees) to the zone's plane coordinates X, Y (metres).

    X is the NORTHING (metres north of the zone's origin), Y the EASTING
    (metres east of its central meridian): the surveyors' order, the opposite
    of the mathematical x/y.

    Parameters
    ----------
    lat, lon : float or array-like
        Degrees, north and east positive. Lists, NumPy arrays of any shape and
        pandas Series; NumPy broadcasting rules apply between lat, lon and zone.
        A float64 NumPy array (or Series) is read where it lies, never copied.
    zone : int, str or array-like of int
        1 to 19, or a Roman numeral ``"I"`` to ``"XIX"``; or an array of zones,
        one per point, broadcast with the positions.
    datum : str or int
        ``"bessel"``/``"tokyo"`` (0), ``"grs80"``/``"jgd2000"``/``"jgd2011"``
        (1, the default) or ``"wgs84"`` (2).
    method : str
        ``"exact"`` (the default): the same bits as the C function ``gexo``.
        ``"fast"``: the SIMD batch path, several times faster on large arrays,
        not bit-identical (within 1e-8 m of exact within 10 degrees of the
        central meridian, latitudes -80 to 80); results do not depend on the
        number of threads.
    threads : int
        Threads to compute on: 1 (the default) the calling one, 0 one per core.
        The interpreter's lock is released while computing.
    out : tuple of two float64 arrays, optional
        Arrays of the result's shape to write X and Y into (they may be lat and
        lon themselves); they are returned.

    Returns
    -------
    (x, y)
        Python floats when every input is a scalar, otherwise two float64
        arrays of the broadcast shape. NaN in gives NaN out. A position whose
        X and Y the projection does not give (beyond a pole, 90 degrees or more
        from the central meridian, too far east or west) gives NaN and a
        ``gexo.DomainWarning``, as the gexo command's bad row.

    Raises
    ------
    ValueError
        A zone, datum or method that does not exist, or shapes that do not
        broadcast together.

    Examples
    --------
    >>> import gexo
    >>> gexo.forward(36.103774791666666, 140.08785504166664, 9)
    (11543.688321483321, 22916.243554318808)
    >>> x, y = gexo.forward([36.0, 36.5], [139.5, 140.0], "IX", datum="tokyo")
    >>> x.round(3).tolist(), y.round(3).tolist()
    ([51.376, 55483.288], [-30048.02, 14928.578])
    >>> x, y = gexo.forward([33.5, 43.0], [130.0, 145.0], zone=[1, 13])  # a zone per point
    >>> x.round(3).tolist()
    [55560.796, -110818.415]
    """
    pair: Tuple[Any, Any] = _arrays.call(
        _arrays.FORWARD, lat, lon, zone, datum, method, threads, out, check)
    return pair


@overload
def inverse(x: Scalar, y: Scalar, zone: ZoneScalar,  # type: ignore[misc]
            datum: Datum = ..., method: Method = ..., threads: int = ...,
            out: None = ..., check: bool = ...) -> Tuple[float, float]: ...
@overload
def inverse(x: Coord, y: Coord, zone: Zones, datum: Datum = ..., method: Method = ...,
            threads: int = ..., out: Optional[Out2] = ...,
            check: bool = ...) -> Tuple[Float64Array, Float64Array]: ...


def inverse(x: Coord, y: Coord, zone: Zones, datum: Datum = "jgd2011",
            method: Method = "exact", threads: int = 1,
            out: Optional[Out2] = None, check: bool = True) -> Tuple[Any, Any]:
    """X (northing) and Y (easting) in metres back to latitude and longitude (degrees).

    Kruger's inverse series, then the conformal latitude to the geodetic one
    by Newton's method to full double precision. The arguments are those of
    :func:`forward`, with x and y in place of lat and lon. X beyond a pole, or |Y|
    beyond the projection's reach (18 386 km), is the position of no point:
    NaN and a ``gexo.DomainWarning`` (X in millimetres?).

    Examples
    --------
    >>> import gexo
    >>> lat, lon = gexo.inverse(11543.688321483321, 22916.243554318808, 9)
    >>> round(lat, 12), round(lon, 12)
    (36.103774791667, 140.087855041667)
    """
    pair: Tuple[Any, Any] = _arrays.call(
        _arrays.INVERSE, x, y, zone, datum, method, threads, out, check)
    return pair


@overload
def convergence(lat: Scalar, lon: Scalar, zone: ZoneScalar,  # type: ignore[misc]
                datum: Datum = ..., method: Method = ..., threads: int = ...,
                out: None = ..., check: bool = ...) -> float: ...
@overload
def convergence(lat: Coord, lon: Coord, zone: Zones, datum: Datum = ..., method: Method = ...,
                threads: int = ..., out: Optional[Float64Array] = ...,
                check: bool = ...) -> Float64Array: ...


def convergence(lat: Coord, lon: Coord, zone: Zones, datum: Datum = "jgd2011",
                method: Method = "exact", threads: int = 1,
                out: Optional[Float64Array] = None,
                check: bool = True) -> Union[float, Float64Array]:
    """Meridian convergence in degrees at latitudes and longitudes (degrees).

    The bearing of grid north (the +X axis) measured clockwise from true
    north: positive east of the central meridian in the northern hemisphere.
    Survey calculators print the angle from grid north to true north, which is
    its negative. Arguments and results as in :func:`forward`, one output.

    Examples
    --------
    >>> import gexo
    >>> round(gexo.convergence(36.103774791666666, 140.08785504166664, 9), 10)
    0.1499774644
    """
    one: Union[float, Float64Array] = _arrays.call(
        _arrays.CONVERGENCE, lat, lon, zone, datum, method, threads, out, check)
    return one


@overload
def scale(lat: Scalar, lon: Scalar, zone: ZoneScalar,  # type: ignore[misc]
          datum: Datum = ..., method: Method = ..., threads: int = ...,
          out: None = ..., check: bool = ...) -> float: ...
@overload
def scale(lat: Coord, lon: Coord, zone: Zones, datum: Datum = ..., method: Method = ...,
          threads: int = ..., out: Optional[Float64Array] = ...,
          check: bool = ...) -> Float64Array: ...


def scale(lat: Coord, lon: Coord, zone: Zones, datum: Datum = "jgd2011",
          method: Method = "exact", threads: int = 1,
          out: Optional[Float64Array] = None,
          check: bool = True) -> Union[float, Float64Array]:
    """Point scale factor (grid distance over ellipsoidal distance) at latitudes and longitudes.

    0.9999 on the central meridian. Arguments and results as in :func:`forward`,
    one output; ``method`` as in :func:`convergence`.

    Examples
    --------
    >>> import gexo
    >>> round(gexo.scale(36.103774791666666, 140.08785504166664, 9), 10)
    0.9999064686
    """
    one: Union[float, Float64Array] = _arrays.call(
        _arrays.SCALE, lat, lon, zone, datum, method, threads, out, check)
    return one
