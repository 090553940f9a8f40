"""gexo on Dask: the same functions on dask arrays (block by block, with
``map_blocks``) and on dask data frames (partition by partition, with
``map_partitions``), so that a cluster's workers share the work.

Every block or partition is computed by the same code as in one process, so
the results are the same bits. Workers must be able to import gexo: install
the package on every worker machine, or start the workers with a PYTHONPATH
that has it.

>>> import dask.array as da, numpy as np, gexo, gexo.dask
>>> lat = da.from_array(np.array([36.0, 36.1, 36.2, 36.3]), chunks=2)
>>> lon = da.from_array(np.array([139.8, 139.9, 140.0, 140.1]), chunks=2)
>>> x, y = gexo.dask.forward(lat, lon, 9)
>>> bool((x.compute() == gexo.forward(lat.compute(), lon.compute(), 9)[0]).all())
True

>>> import pandas as pd, dask.dataframe as dd
>>> df = dd.from_pandas(pd.DataFrame({"lat": [36.0, 36.1], "lon": [139.8, 139.9]}), npartitions=2)
>>> gexo.dask.forward_frame(df, 9).compute().columns.tolist()
['lat', 'lon', 'x', 'y']
"""

from __future__ import annotations

import contextlib
import itertools
from typing import Any, Dict, List, Optional, Tuple

import numpy as np
from dask.array.core import Array, asarray, broadcast_arrays, map_blocks, unify_chunks
from numpy.typing import NDArray

from . import _api, _report
from ._args import ZONE_HELP, datum_code_and_name, method_code, thread_count
from ._arrays import BadZone, scalar_zone
from ._types import Datum, Method, Zones

def forward(lat: Any, lon: Any, zone: Zones, datum: Datum = "jgd2011",
            method: Method = "exact", threads: int = 1, check: bool = True) -> Tuple[Array, Array]:
    """:func:`gexo.forward` on dask arrays (or anything ``dask.array.asarray``
    takes): X and Y as dask arrays of the broadcast shape, block by block.
    zone may be a dask array of zones too."""
    return _pair(_forward_block, lat, lon, zone, datum, method, threads, check)


def inverse(x: Any, y: Any, zone: Zones, datum: Datum = "jgd2011",
            method: Method = "exact", threads: int = 1, check: bool = True) -> Tuple[Array, Array]:
    """:func:`gexo.inverse` on dask arrays: latitude and longitude, block by block."""
    return _pair(_inverse_block, x, y, zone, datum, method, threads, check)


def convergence(lat: Any, lon: Any, zone: Zones, datum: Datum = "jgd2011",
                method: Method = "exact", threads: int = 1, check: bool = True) -> Array:
    """:func:`gexo.convergence` on dask arrays, block by block."""
    return _single(_convergence_block, lat, lon, zone, datum, method, threads, check)


def scale(lat: Any, lon: Any, zone: Zones, datum: Datum = "jgd2011",
          method: Method = "exact", threads: int = 1, check: bool = True) -> Array:
    """:func:`gexo.scale` on dask arrays, block by block."""
    return _single(_scale_block, lat, lon, zone, datum, method, threads, check)


def forward_frame(df: Any, zone: Optional[Zones] = None, *, lat: str = "lat", lon: str = "lon",
                  zone_column: Optional[str] = None, datum: Datum = "jgd2011",
                  method: Method = "exact", threads: int = 1, x: str = "x", y: str = "y",
                  convergence: Optional[str] = None, scale: Optional[str] = None,
                  check: bool = True) -> Any:
    """The data frame with columns X and Y (named by ``x`` and ``y``) computed
    from the columns ``lat`` and ``lon``, partition by partition; with
    ``convergence`` or ``scale`` given, those columns too (all by ``method``). The zone is
    ``zone`` for every row, or the column ``zone_column`` (a zone per row).
    A dask data frame gives a dask data frame; a pandas one is computed at once.

    >>> import pandas as pd, gexo.dask
    >>> frame = pd.DataFrame({"B": [36.103774791666666], "L": [140.08785504166664]})
    >>> gexo.dask.forward_frame(frame, "IX", lat="B", lon="L", x="X", y="Y")
               B           L             X             Y
    0  36.103775  140.087855  11543.688321  22916.243554
    """
    kwargs = dict(a=lat, b=lon, zone=zone, zone_column=zone_column, datum=datum, method=method,
                  threads=threads, r=x, s=y, convergence=convergence, scale=scale, inverse=False,
                  check=check)
    return _frame(df, kwargs)


def inverse_frame(df: Any, zone: Optional[Zones] = None, *, x: str = "x", y: str = "y",
                  zone_column: Optional[str] = None, datum: Datum = "jgd2011",
                  method: Method = "exact", threads: int = 1, lat: str = "lat",
                  lon: str = "lon", check: bool = True) -> Any:
    """The data frame with columns latitude and longitude (named by ``lat`` and
    ``lon``) computed from the columns ``x`` and ``y``, partition by partition;
    the zone as in :func:`forward_frame`."""
    kwargs = dict(a=x, b=y, zone=zone, zone_column=zone_column, datum=datum, method=method,
                  threads=threads, r=lat, s=lon, convergence=None, scale=None, inverse=True,
                  check=check)
    return _frame(df, kwargs)


# --- arrays ----------------------------------------------------------------------------------


def _check(zone: Any, datum: Any, method: Any, threads: Any) -> None:
    """The scalar arguments' errors now, not when the graph is computed."""
    datum_code_and_name(datum)
    method_code(method)
    thread_count(threads)
    if zone is not None and not isinstance(zone, Array) and \
            (isinstance(zone, str) or np.ndim(zone) == 0):
        scalar_zone(zone)


def _aligned(a: Any, b: Any, zone: Any) -> Tuple[List[Array], Any, Optional[Tuple[int, ...]]]:
    """The inputs as dask arrays broadcast to one shape with the same chunks;
    per-point zones among them, and their shape as given."""
    arrays = [asarray(a), asarray(b)]
    per_point = isinstance(zone, Array) or not (isinstance(zone, str) or np.ndim(zone) == 0)
    zone_shape = None
    if per_point:
        arrays.append(asarray(zone))
        zone_shape = tuple(arrays[-1].shape)
    try:
        arrays = list(broadcast_arrays(*arrays))
    except ValueError:
        shapes = ", ".join(str(arr.shape) for arr in arrays)
        raise ValueError(f"the inputs do not broadcast together: shapes {shapes}") from None
    if arrays[0].ndim > 0:
        index = tuple(range(arrays[0].ndim))
        pairs = itertools.chain.from_iterable((arr, index) for arr in arrays)
        _, arrays = unify_chunks(*pairs)
    return arrays, (None if per_point else zone), zone_shape


def _pair(block: Any, a: Any, b: Any, zone: Any, datum: Any, method: str,
          threads: int, check: bool) -> Tuple[Array, Array]:
    _check(zone, datum, method, threads)
    arrays, zone, zone_shape = _aligned(a, b, zone)
    both = map_blocks(block, *arrays, zone=zone, zone_shape=zone_shape, datum=datum,
                      method=method, threads=threads, check=check, dtype=np.float64, new_axis=0,
                      chunks=((2,),) + arrays[0].chunks,
                      meta=np.empty((0,) * (arrays[0].ndim + 1)))
    return both[0], both[1]


def _single(block: Any, a: Any, b: Any, zone: Any, datum: Any, method: str,
            threads: int, check: bool) -> Array:
    _check(zone, datum, method, threads)
    arrays, zone, zone_shape = _aligned(a, b, zone)
    return map_blocks(block, *arrays, zone=zone, zone_shape=zone_shape, datum=datum,
                      method=method, threads=threads, check=check, dtype=np.float64,
                      meta=np.empty((0,) * arrays[0].ndim))


# The functions each block runs (on a worker): the in-process functions, both
# results written into one array so that one task computes them together.

def _block(function: Any, a: NDArray[Any], b: NDArray[Any], zones: Tuple[NDArray[Any], ...],
           zone: Any, zone_shape: Optional[Tuple[int, ...]], block_info: Any, two: bool,
           **kwargs: Any) -> NDArray[Any]:
    z = zones[0] if zones else zone
    start = tuple(begin for begin, _ in block_info[0]["array-location"]) if block_info else None
    try:
        with _report.block_at(start) if start else contextlib.nullcontext():
            return _compute(function, a, b, z, zones, two, **kwargs)
    except BadZone as error:
        raise _in_whole_array(error, block_info, zone_shape) from None


def _compute(function: Any, a: NDArray[Any], b: NDArray[Any], z: Any,
             zones: Tuple[NDArray[Any], ...], two: bool, **kwargs: Any) -> NDArray[Any]:
    if not two:
        return np.asarray(function(a, b, z, **kwargs), dtype=np.float64)
    shape = np.broadcast_shapes(a.shape, b.shape, *(np.shape(v) for v in zones))
    both = np.empty((2,) + shape)
    function(a, b, z, out=(both[0, ...], both[1, ...]), **kwargs)
    return both


def _in_whole_array(error: BadZone, block_info: Any,
                    zone_shape: Optional[Tuple[int, ...]]) -> ValueError:
    """A bad zone named by its place in the zones as the user gave them, not
    in the block."""
    if not block_info or zone_shape is None:
        return error
    start = [begin for begin, _ in block_info[0]["array-location"]]
    whole = [s + i for s, i in zip(start, error.index)]
    # The zones were broadcast to the inputs' shape: back to their own.
    whole = whole[len(whole) - len(zone_shape):]
    index = tuple(0 if n == 1 else i for i, n in zip(whole, zone_shape))
    return BadZone(error.value, index)


def _forward_block(a: NDArray[Any], b: NDArray[Any], *zones: NDArray[Any], zone: Any,
                   zone_shape: Optional[Tuple[int, ...]] = None, block_info: Any = None,
                   **kwargs: Any) -> NDArray[Any]:
    return _block(_api.forward, a, b, zones, zone, zone_shape, block_info, True, **kwargs)


def _inverse_block(a: NDArray[Any], b: NDArray[Any], *zones: NDArray[Any], zone: Any,
                   zone_shape: Optional[Tuple[int, ...]] = None, block_info: Any = None,
                   **kwargs: Any) -> NDArray[Any]:
    return _block(_api.inverse, a, b, zones, zone, zone_shape, block_info, True, **kwargs)


def _convergence_block(a: NDArray[Any], b: NDArray[Any], *zones: NDArray[Any], zone: Any,
                       zone_shape: Optional[Tuple[int, ...]] = None, block_info: Any = None,
                       **kwargs: Any) -> NDArray[Any]:
    return _block(_api.convergence, a, b, zones, zone, zone_shape, block_info, False, **kwargs)


def _scale_block(a: NDArray[Any], b: NDArray[Any], *zones: NDArray[Any], zone: Any,
                 zone_shape: Optional[Tuple[int, ...]] = None, block_info: Any = None,
                 **kwargs: Any) -> NDArray[Any]:
    return _block(_api.scale, a, b, zones, zone, zone_shape, block_info, False, **kwargs)


# --- data frames -----------------------------------------------------------------------------


def _frame(df: Any, kwargs: Dict[str, Any]) -> Any:
    if (kwargs["zone"] is None) == (kwargs["zone_column"] is None):
        raise ValueError("give either zone (one for every row) or zone_column (a zone per row)")
    _check(kwargs["zone"], kwargs["datum"], kwargs["method"], kwargs["threads"])
    columns = [kwargs["a"], kwargs["b"]]
    if kwargs["zone_column"] is not None:
        columns.append(kwargs["zone_column"])
    missing = [c for c in columns if c not in df.columns]
    if missing:
        raise ValueError(f"the data frame has no column {', '.join(map(repr, missing))}")
    if not hasattr(df, "map_partitions"):  # a pandas data frame
        return _partition(df, **kwargs)
    meta = _partition(df._meta, **kwargs)
    return df.map_partitions(_partition, meta=meta, **kwargs)


def _partition(part: Any, a: str, b: str, zone: Any, zone_column: Optional[str], datum: Any,
               method: Method, threads: int, r: str, s: str, convergence: Optional[str],
               scale: Optional[str], inverse: bool, check: bool) -> Any:
    z = part[zone_column].to_numpy() if zone_column is not None else zone
    function: Any = _api.inverse if inverse else _api.forward
    try:
        first, second = function(part[a], part[b], z, datum=datum, method=method,
                                 threads=threads, check=check)
    except BadZone as error:
        # The row by its label: the partition's position means nothing to the user.
        raise ValueError(f"zone must be {ZONE_HELP}, not {error.value!r} (in the row "
                         f"{part.index[error.index[0]]!r}, column {zone_column!r})") from None
    columns = {r: first, s: second}
    if convergence is not None:
        # The positions were checked once, with X and Y.
        columns[convergence] = _api.convergence(part[a], part[b], z, datum=datum, method=method,
                                                threads=threads, check=False)
    if scale is not None:
        columns[scale] = _api.scale(part[a], part[b], z, datum=datum, method=method,
                                    threads=threads, check=False)
    return part.assign(**columns)


__all__ = ["forward", "inverse", "convergence", "scale", "forward_frame", "inverse_frame"]


def __dir__() -> List[str]:
    # The module's own names, not what it imports.
    return sorted(__all__)
