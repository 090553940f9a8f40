"""Code as a user writes it: mypy --strict must accept it with gexo's types."""

import numpy as np
import numpy.typing as npt

import gexo
import gexo.dask

x, y = gexo.forward(36.0, 140.0, 9)
lat, lon = gexo.inverse(np.array([x]), np.array([y]), "IX", datum="tokyo", method="fast",
                        threads=0)
p: gexo.Projection = gexo.Projection.from_epsg(6677)
code: "int | None" = p.epsg
zone: int = p.zone
g = gexo.convergence(lat, lon, 9) + gexo.scale(lat, lon, 9)
out: npt.NDArray[np.float64] = np.empty(1)
gexo.forward([36.0], [140.0], [9], out=(out, np.empty(1)))
fast: bool = "inverse" in gexo.FAST_PATHS
version: str = gexo.__version__
