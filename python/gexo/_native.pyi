"""Type stubs of the extension module gexo._native (the C++ API's binding)."""

from typing import Any, List, Optional, Tuple

# What a check of the positions found: None, or (doubtful, the first few as
# (index, sentence), rejected, the first few as (index, sentence)).
Report = Optional[Tuple[int, List[Tuple[int, str]], int, List[Tuple[int, str]]]]

import numpy as np
import numpy.typing as npt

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
