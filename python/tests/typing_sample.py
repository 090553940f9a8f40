"""Code as a user writes it: mypy --strict must accept it with gexo's types,
and the types it infers are the precise ones (assert_type)."""

from typing import Tuple, assert_type

import numpy as np
import numpy.typing as npt

import gexo
import gexo.dask

F64 = npt.NDArray[np.float64]

x, y = gexo.forward(36.0, 140.0, 9)
assert_type((x, y), Tuple[float, float])
lat, lon = gexo.inverse(np.array([x]), np.array([y]), "IX", datum="tokyo", method="fast",
                        threads=0)
assert_type(lat, F64)
assert_type(gexo.forward([36.0], 140.0, 9), Tuple[F64, F64])
assert_type(gexo.forward(36.0, 140.0, [9, 10]), Tuple[F64, F64])
assert_type(gexo.forward(np.float32(36.0), 140, np.int64(9)), Tuple[float, float])
p: gexo.Projection = gexo.Projection.from_epsg(6677)
assert_type(p.forward(36.0, 140.0), Tuple[float, float])
assert_type(p.inverse(np.zeros(3), 0.0, method="exact"), Tuple[F64, F64])
assert_type(p.scale(36.0, 140.0), float)
code: "int | None" = p.epsg
zone: int = p.zone
g = gexo.convergence(lat, lon, 9) + gexo.scale(lat, lon, 9)
assert_type(gexo.convergence(36.0, 140.0, "IX"), float)
assert_type(gexo.scale(lat, lon, 9), F64)
out: F64 = np.empty(1)
gexo.forward([36.0], [140.0], [9], out=(out, np.empty(1)))
gexo.convergence([36.0], [140.0], 9, out=out)
fast: bool = "inverse" in gexo.FAST_PATHS
version: str = gexo.__version__
