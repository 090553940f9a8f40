"""Type stubs of the extension module gexo._native (the C++ API's binding)."""

from typing import Any, Dict, List, Optional, Tuple

# What a check of the positions found: None, or (doubtful, the first few as
# (index, sentence), rejected, the first few as (index, sentence)).
Report = Optional[Tuple[int, List[Tuple[int, str]], int, List[Tuple[int, str]]]]

import numpy as np
import numpy.typing as npt

# The library's tables (gexo/zone.hpp, gexo/datum.hpp, gexo/text.hpp).
# Each zone: number, Roman numeral, origin latitude and longitude (degrees, as
# the projection uses them), its EPSG code in each frame.
ZONES: Tuple[Tuple[int, str, float, float, Dict[str, int]], ...]
# Each datum name: as typed (lower case), the name it stands for, the
# ellipsoid code, the frame of its EPSG codes (None for WGS84).
DATUM_NAMES: Tuple[Tuple[str, str, int, Optional[str]], ...]
# Each ellipsoid: code, name, semi-major axis (m), inverse flattening.
ELLIPSOIDS: Tuple[Tuple[int, str, float, float], ...]
# Each frame: name, title, ellipsoid code.
FRAMES: Tuple[Tuple[str, str, int], ...]
ANGLE_STYLES: Tuple[str, ...]
MAX_SECOND_DECIMALS: int

def zone_of_epsg(code: int) -> Optional[Tuple[int, str]]: ...
def parse_angle(text: bytes, axis: int, packed: bool) -> Tuple[int, float]: ...
def parse_number(text: bytes) -> Tuple[int, float]: ...
def text_problem(status: int, axis: int) -> str: ...
def parse_zone(text: bytes) -> int: ...
def parse_datum(text: bytes) -> Optional[Tuple[str, int, Optional[str]]]: ...
def format_angle(degrees: float, style: str, decimals: int) -> str: ...

class Projection:
    def __init__(self, datum: int, zone: int) -> None: ...
    @property
    def datum(self) -> int: ...
    @property
    def zone(self) -> int: ...
    def forward(self, lat: float, lon: float) -> Tuple[float, float]: ...
    def inverse(self, x: float, y: float) -> Tuple[float, float]: ...
    def convergence(self, lat: float, lon: float) -> float: ...
    def scale(self, lat: float, lon: float) -> float: ...

def run(
    projection: Projection,
    operation: int,
    method: int,
    a: npt.NDArray[np.float64],
    b: npt.NDArray[np.float64],
    r: npt.NDArray[np.float64],
    s: Optional[npt.NDArray[np.float64]],
    threads: int,
    check: bool,
) -> Report: ...
def direct(
    projection: Projection,
    operation: int,
    method: int,
    a: object,
    b: object,
    threads: int,
    check: bool,
) -> Optional[Tuple[Any, Report]]: ...
def run_zones(
    datum: int,
    zones: npt.NDArray[np.signedinteger[Any]],
    operation: int,
    method: int,
    a: npt.NDArray[np.float64],
    b: npt.NDArray[np.float64],
    r: npt.NDArray[np.float64],
    s: Optional[npt.NDArray[np.float64]],
    threads: int,
    check: bool,
) -> Report: ...
def batch_forward(
    projection: Projection,
    lat: npt.NDArray[np.float64],
    lon: npt.NDArray[np.float64],
    x: npt.NDArray[np.float64],
    y: npt.NDArray[np.float64],
    method: int,
    threads: int,
) -> None: ...
