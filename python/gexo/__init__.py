"""gexo: latitude and longitude to Japan's plane rectangular coordinates (zones I to XIX) and back.

X is the NORTHING (metres north of the zone's origin), Y the EASTING (metres
east of the zone's central meridian). The exact results are the bits of the
C function ``gexo``; ``method="fast"`` is a SIMD path for large arrays.

>>> import gexo
>>> gexo.forward(36.103774791666666, 140.08785504166664, zone=9)
(11543.688321483321, 22916.243554318808)

Functions: :func:`forward`, :func:`inverse`, :func:`convergence`,
:func:`scale`; the class :class:`Projection`; angles, zones and datums as
people type them: :func:`parse_angle`, :func:`format_angle`,
:func:`parse_zone`, :func:`parse_datum`; the module ``gexo.dask`` for Dask
arrays and data frames.
"""

try:
    from . import _native
except ImportError as error:  # pragma: no cover - depends on how it was started
    raise ImportError(
        f"gexo's compiled module is missing from {__path__[0]}: install the package "
        "(python3 -m pip install --no-build-isolation --break-system-packages ./python) and "
        "import it from outside the python/ source folder") from error

from ._api import convergence, forward, inverse, scale
from ._args import ROMAN
from ._projection import Projection
from ._text import format_angle, parse_angle, parse_datum, parse_zone
from ._report import DomainWarning, PlausibilityWarning, PositionWarning
from ._version import __version__

#: The functions for which ``method="fast"`` has a fast path: all four.
FAST_PATHS: "frozenset[str]" = frozenset(["forward", "inverse", "convergence", "scale"])

__all__ = ["forward", "inverse", "convergence", "scale", "Projection", "ROMAN", "FAST_PATHS",
           "parse_angle", "format_angle", "parse_zone", "parse_datum",
           "PlausibilityWarning", "DomainWarning", "PositionWarning", "__version__"]


def __dir__() -> "list[str]":
    # The package's own names, not its modules.
    return sorted(__all__)
