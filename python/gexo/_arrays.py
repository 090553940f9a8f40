"""From array-likes to the engine's one-dimensional float64 arrays and back:
conversion, broadcasting, per-point zones, outputs and their overlaps."""

from __future__ import annotations

import functools
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _native
from ._args import ROMAN, zone_error, zone_number

FORWARD, INVERSE, CONVERGENCE, SCALE = 0, 1, 2, 3


@functools.lru_cache(maxsize=None)
def native_projection(datum: int, zone: int) -> _native.Projection:
    """The constants of a datum and zone, derived once per process."""
    return _native.Projection(datum, zone)


def as_float64(value: Any, name: str) -> NDArray[Any]:
    """value as a float64 array; no copy when it already is one (a NumPy
    array of any layout, a pandas Series of float64)."""
    if value is None:
        raise TypeError(f"{name} must be numbers, not None")
    arr = np.asarray(value)
    if arr.dtype == np.float64:
        return arr
    kind = arr.dtype.kind
    if kind in "iuf":
        return arr.astype(np.float64)
    if kind == "O":
        try:
            return arr.astype(np.float64)
        except (TypeError, ValueError):
            pass
        to_numpy = getattr(value, "to_numpy", None)  # pandas' nullable types: NA to NaN
        if to_numpy is not None:
            try:
                return np.asarray(to_numpy(dtype=np.float64, na_value=np.nan))
            except (TypeError, ValueError):
                pass
    raise TypeError(f"{name} must be numbers, not {_describe(value, arr)}")


def _describe(value: Any, arr: NDArray[Any]) -> str:
    return f"{value!r}" if arr.ndim == 0 else f"an array of {arr.dtype}"


def zone_array(zone: Any) -> NDArray[Any]:
    """Per-point zones as an int32 or int64 array of their shape; every value
    is checked (here, or by the engine for int32 and int64 arrays)."""
    arr = np.asarray(zone)
    kind = arr.dtype.kind
    if kind == "i" and arr.dtype.itemsize in (4, 8) and arr.dtype.isnative:
        return arr
    if kind in "iu":
        bad = (arr < 1) | (arr > 19)
        if bad.any():
            raise _zone_at(arr, bad)
        return arr.astype(np.int32)
    if kind == "f":
        with np.errstate(invalid="ignore"):
            bad = ~((arr >= 1) & (arr <= 19) & (arr == np.floor(arr)))
        if bad.any():
            raise _zone_at(arr, bad)
        return arr.astype(np.int32)
    if kind in "USO":
        if kind in "US" and arr.size > 0:
            names, where = np.unique(arr, return_inverse=True)
            numbers = np.array([zone_number(_text(v)) for v in names], dtype=np.int32)
            return numbers[where].reshape(arr.shape)
        cache: Dict[Any, int] = {}
        out = np.empty(arr.shape, dtype=np.int32)
        flat = out.reshape(-1)
        for i, v in enumerate(arr.reshape(-1)):
            key = (type(v), v)
            if key not in cache:
                cache[key] = zone_number(_text(v))
            flat[i] = cache[key]
        return out
    raise zone_error(zone if arr.ndim == 0 else arr)


def _text(v: Any) -> Any:
    return v.decode("ascii", "replace") if isinstance(v, bytes) else v


def _zone_at(arr: NDArray[Any], bad: NDArray[Any]) -> ValueError:
    i = int(np.flatnonzero(bad.reshape(-1))[0])
    value = arr.reshape(-1)[i].item()
    return ValueError(f"zone must be 1 to 19 or I to XIX, not {value!r} (element {i} of the zones)")


def scalar_zone(zone: Any) -> Optional[int]:
    """The zone number of a scalar zone, None for per-point zones."""
    if isinstance(zone, str) or np.ndim(zone) == 0:
        if isinstance(zone, np.ndarray):
            zone = zone[()]
        return zone_number(zone)
    return None


def _flat(arr: NDArray[Any], shape: Tuple[int, ...]) -> NDArray[Any]:
    """arr broadcast to shape, as one dimension: a view wherever NumPy can make
    one (any contiguous array, a strided vector, a broadcast scalar)."""
    if arr.shape != shape:
        arr = np.broadcast_to(arr, shape)
    return arr.reshape(-1)


def _address(a: NDArray[Any]) -> int:
    return int(a.__array_interface__["data"][0])


def _outputs(out: Any, count: int, shape: Tuple[int, ...],
             names: Sequence[str]) -> Tuple[List[NDArray[Any]], List[NDArray[Any]]]:
    """The arrays to return and the one-dimensional arrays the engine writes."""
    if out is None:
        arrays = [np.empty(shape) for _ in range(count)]
        return arrays, [a.reshape(-1) for a in arrays]
    if count == 1 and isinstance(out, np.ndarray):
        out = (out,)
    if not isinstance(out, (tuple, list)) or len(out) != count:
        want = "an array" if count == 1 else f"a tuple of {count} arrays"
        raise TypeError(f"out must be {want} ({', '.join(names)}), not {type(out).__name__}")
    arrays = list(out)
    flats = []
    for a, name in zip(arrays, names):
        if not isinstance(a, np.ndarray):
            raise TypeError(f"out: {name} must be a NumPy array, not {type(a).__name__}")
        if a.dtype != np.float64:
            raise TypeError(f"out: {name} must be a float64 array, not {a.dtype}")
        if a.shape != shape:
            raise ValueError(f"out: {name} has the shape {a.shape}, the result has {shape}")
        if not a.flags.writeable:
            raise ValueError(f"out: {name} is read-only")
        flat = a.reshape(-1)
        if a.size and _address(flat) != _address(a):
            raise ValueError(f"out: {name} cannot be written as one dimension without a copy; "
                             "give a contiguous array or a strided view")
        flats.append(flat)
    if count == 2 and _overlap(flats[0], flats[1]):
        raise ValueError(f"out: {names[0]} and {names[1]} overlap")
    return arrays, flats


def _overlap(a: NDArray[Any], b: NDArray[Any]) -> bool:
    """Whether two arrays share an element (when that is too hard to tell: yes)."""
    try:
        return bool(np.shares_memory(a, b, max_work=10_000))
    except np.TooHardError:
        return True


def _same_elements(a: NDArray[Any], b: NDArray[Any]) -> bool:
    return _address(a) == _address(b) and a.strides == b.strides


def run(operation: int, a: Any, b: Any, zone: Any, datum: int, method: int, threads: int,
        out: Any, in_names: Sequence[str], out_names: Sequence[str],
        projection: Optional[_native.Projection] = None) -> Any:
    """Runs one operation on array-likes; see gexo.forward for the rules."""
    count = 2 if operation in (FORWARD, INVERSE) else 1
    zone_value = projection.zone if projection is not None else scalar_zone(zone)
    if zone_value is not None:
        p = projection if projection is not None else native_projection(datum, zone_value)
        # Two numbers in, numbers out, by the one-point forms of the exact
        # projection: no arrays at all.
        if method == 0 and out is None and _is_number(a) and _is_number(b):
            return _point(p, operation, float(a), float(b))
    x = as_float64(a, in_names[0])
    y = as_float64(b, in_names[1])
    zones = None if zone_value is not None else zone_array(zone)
    shapes = [x.shape, y.shape] + ([zones.shape] if zones is not None else [])
    try:
        shape = np.broadcast_shapes(*shapes)
    except ValueError:
        what = f"{in_names[0]}, {in_names[1]} and zone" if zones is not None else \
            f"{in_names[0]} and {in_names[1]}"
        raise ValueError(f"{what} do not broadcast together: shapes "
                         f"{', '.join(str(s) for s in shapes)}") from None
    arrays, flats = _outputs(out, count, shape, out_names)
    fx, fy = _flat(x, shape), _flat(y, shape)
    # An output may be an input itself, element for element; any other overlap
    # would have the engine read what it already wrote.
    for o in flats:
        if not _same_elements(o, fx) and _overlap(o, fx):
            fx = fx.copy()
        if not _same_elements(o, fy) and _overlap(o, fy):
            fy = fy.copy()
    second = flats[1] if count == 2 else None
    if zones is not None:
        fz = _flat(zones, shape)
        if any(_overlap(o, fz) for o in flats):
            fz = fz.copy()
    if zones is None:
        _native.run(p, operation, method, fx, fy, flats[0], second, threads)
    else:
        _native.run_zones(datum, fz, operation, method, fx, fy, flats[0],
                          second, threads)
    results: Tuple[Any, ...] = tuple(float(r) for r in arrays) \
        if out is None and shape == () else tuple(arrays)
    return results if count == 2 else results[0]


def _is_number(v: Any) -> bool:
    return isinstance(v, (float, int)) and not isinstance(v, bool)


def _point(p: _native.Projection, operation: int, a: float, b: float) -> Any:
    if operation == FORWARD:
        return p.forward(a, b)
    if operation == INVERSE:
        return p.inverse(a, b)
    if operation == CONVERGENCE:
        return p.convergence(a, b)
    return p.scale(a, b)


__all__ = ["ROMAN", "run", "native_projection", "FORWARD", "INVERSE", "CONVERGENCE", "SCALE"]
