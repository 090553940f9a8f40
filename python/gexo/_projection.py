"""gexo.Projection: one zone and datum, its constants derived once."""

from __future__ import annotations

from typing import Any, Optional, Tuple, Union, overload

from . import _arrays
from ._args import FRAME_OF_DATUM, datum_code_and_name, epsg_code, from_epsg_code, zone_number
from ._types import Coord, Datum, Float64Array, Method, Out2, Scalar, ZoneScalar


class Projection:
    """One zone of one datum, with the projection's constants derived once.

    The methods take the arguments of the module's functions (``gexo.forward``
    and the others) without zone and datum. A Projection can be pickled (it is
    sent as its zone and datum) and compared (names of one frame are equal:
    "grs80" and "jgd2011", "bessel" and "tokyo"; "jgd2000" is a frame of its
    own); any number of threads may use one at once.

    Examples
    --------
    >>> import gexo
    >>> p = gexo.Projection(9)                       # JGD2011, zone IX
    >>> p
    Projection(zone=9, datum='jgd2011')
    >>> p.forward(36.103774791666666, 140.08785504166664)
    (11543.688321483321, 22916.243554318808)
    >>> p.epsg
    6677
    >>> gexo.Projection.from_epsg(30169)             # Tokyo datum, zone IX
    Projection(zone=9, datum='tokyo')
    """

    __slots__ = ("_zone", "_datum", "_code", "_native")

    def __init__(self, zone: ZoneScalar, datum: Datum = "jgd2011") -> None:
        self._zone = zone_number(zone)
        self._code, self._datum = datum_code_and_name(datum)
        self._native = _arrays.native_projection(self._code, self._zone)

    @classmethod
    def from_epsg(cls, code: Union[int, str]) -> "Projection":
        """The projection of an EPSG code of a zone in JGD2011 (6669-6687),
        JGD2000 (2443-2461) or the Tokyo datum (30161-30179), as the library's
        zone table gives them; ``"EPSG:6677"`` too."""
        zone, datum = from_epsg_code(code)
        return cls(zone, datum)

    @property
    def zone(self) -> int:
        """The zone number, 1 to 19."""
        return self._zone

    @property
    def datum(self) -> str:
        """The datum's name as given (lower case), or the ellipsoid's name for a code."""
        return self._datum

    @property
    def datum_code(self) -> int:
        """0 Bessel 1841, 1 GRS80, 2 WGS84: the ellipsoid the projection uses."""
        return self._code

    @property
    def epsg(self) -> Optional[int]:
        """The EPSG code of the zone in its frame: JGD2011 for "jgd2011" and
        "grs80", JGD2000 for "jgd2000", Tokyo for "tokyo" and "bessel"; None
        for "wgs84", which has no code of its own."""
        return epsg_code(self._zone, self._datum)

    @overload
    def forward(self, lat: Scalar, lon: Scalar,  # type: ignore[misc]
                method: Method = ..., threads: int = ..., out: None = ...,
                check: bool = ...) -> Tuple[float, float]:
        ...

    @overload
    def forward(self, lat: Coord, lon: Coord, method: Method = ..., threads: int = ...,
                out: Optional[Out2] = ...,
                check: bool = ...) -> Tuple[Float64Array, Float64Array]: ...

    def forward(self, lat: Coord, lon: Coord, method: Method = "exact", threads: int = 1,
                out: Optional[Out2] = None, check: bool = True) -> Tuple[Any, Any]:
        """Latitude and longitude (degrees) to X (northing) and Y (easting), metres.
        See :func:`gexo.forward`."""
        pair: Tuple[Any, Any] = _arrays.call(
            _arrays.FORWARD, lat, lon, None, None, method, threads, out, check,
            self._native)
        return pair

    @overload
    def inverse(self, x: Scalar, y: Scalar,  # type: ignore[misc]
                method: Method = ..., threads: int = ..., out: None = ...,
                check: bool = ...) -> Tuple[float, float]:
        ...

    @overload
    def inverse(self, x: Coord, y: Coord, method: Method = ..., threads: int = ...,
                out: Optional[Out2] = ...,
                check: bool = ...) -> Tuple[Float64Array, Float64Array]: ...

    def inverse(self, x: Coord, y: Coord, method: Method = "exact", threads: int = 1,
                out: Optional[Out2] = None, check: bool = True) -> Tuple[Any, Any]:
        """X (northing) and Y (easting), metres, to latitude and longitude (degrees).
        See :func:`gexo.inverse`."""
        pair: Tuple[Any, Any] = _arrays.call(
            _arrays.INVERSE, x, y, None, None, method, threads, out, check,
            self._native)
        return pair

    @overload
    def convergence(self, lat: Scalar, lon: Scalar,  # type: ignore[misc]
                    method: Method = ..., threads: int = ..., out: None = ...,
                    check: bool = ...) -> float: ...

    @overload
    def convergence(self, lat: Coord, lon: Coord, method: Method = ..., threads: int = ...,
                    out: Optional[Float64Array] = ...,
                    check: bool = ...) -> Float64Array: ...

    def convergence(self, lat: Coord, lon: Coord, method: Method = "exact", threads: int = 1,
                    out: Optional[Float64Array] = None,
                    check: bool = True) -> Union[float, Float64Array]:
        """Meridian convergence in degrees. See :func:`gexo.convergence`."""
        one: Union[float, Float64Array] = _arrays.call(
            _arrays.CONVERGENCE, lat, lon, None, None, method, threads, out, check,
            self._native)
        return one

    @overload
    def scale(self, lat: Scalar, lon: Scalar,  # type: ignore[misc]
              method: Method = ..., threads: int = ..., out: None = ...,
              check: bool = ...) -> float: ...

    @overload
    def scale(self, lat: Coord, lon: Coord, method: Method = ..., threads: int = ...,
              out: Optional[Float64Array] = ...,
              check: bool = ...) -> Float64Array: ...

    def scale(self, lat: Coord, lon: Coord, method: Method = "exact", threads: int = 1,
              out: Optional[Float64Array] = None,
              check: bool = True) -> Union[float, Float64Array]:
        """Point scale factor. See :func:`gexo.scale`."""
        one: Union[float, Float64Array] = _arrays.call(
            _arrays.SCALE, lat, lon, None, None, method, threads, out, check,
            self._native)
        return one

    def __reduce__(self) -> Tuple[Any, Tuple[int, str]]:
        return (Projection, (self._zone, self._datum))

    def __repr__(self) -> str:
        return f"Projection(zone={self._zone}, datum={self._datum!r})"

    def _key(self) -> Tuple[int, int, str]:
        # Names of one frame are one projection: "grs80" is "jgd2011", "bessel" is "tokyo".
        return (self._zone, self._code, FRAME_OF_DATUM.get(self._datum, self._datum))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Projection):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self) -> int:
        return hash((Projection,) + self._key())
