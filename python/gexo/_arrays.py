"""From array-likes to the engine's one-dimensional float64 arrays and back:
conversion, broadcasting, per-point zones, outputs and their overlaps."""

from __future__ import annotations

import functools
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _native, _report
from ._args import (ZONE_FIRST, ZONE_HELP, ZONE_LAST, datum_code_and_name, method_code,
                    thread_count, zone_error, zone_number)

FORWARD, INVERSE, CONVERGENCE, SCALE = 0, 1, 2, 3

# The names of each operation's inputs and outputs, for messages.
NAMES = {
    FORWARD: (("lat", "lon"), ("x", "y"), "forward"),
    INVERSE: (("x", "y"), ("lat", "lon"), "inverse"),
    CONVERGENCE: (("lat", "lon"), ("convergence",), "convergence"),
    SCALE: (("lat", "lon"), ("scale",), "scale"),
}

# The most threads a call starts; more are as many.
MAX_THREADS = 1 << 16


@functools.lru_cache(maxsize=None)
def native_projection(datum: int, zone: int) -> _native.Projection:
    """The constants of a datum and zone, derived once per process."""
    return _native.Projection(datum, zone)


# The scalar arguments seen before, checked once: (the type and value of the
# zone, the datum and the method) -> (the projection, the method's code).
_prepared: Dict[Tuple[Any, ...], Tuple[_native.Projection, int]] = {}
_METHODS = {"exact": 0, "fast": 1}


def call(operation: int, a: Any, b: Any, zone: Any, datum: Any, method: Any, threads: Any,
         out: Any, check: Any, projection: Optional[_native.Projection] = None) -> Any:
    """One operation on array-likes; see gexo.forward for the rules. Warns
    about the positions (gexo.PlausibilityWarning, gexo.DomainWarning) as
    from the caller's caller.

    Numbers, and plain float64 arrays of one shape (C-contiguous, aligned,
    this machine's byte order), with a zone, datum and method met before and
    no ``out``, go straight to the native module; everything else is
    prepared here first."""
    if out is None and type(threads) is int and 0 <= threads <= MAX_THREADS:
        if projection is None:
            try:
                prepared = _prepared.get(
                    (type(zone), zone, type(datum), datum, type(method), method))
            except TypeError:  # an unhashable zone: zones per point
                prepared = None
        elif type(method) is str and method in _METHODS:
            prepared = (projection, _METHODS[method])
        else:
            prepared = None
        if prepared is not None:
            direct = _native.direct(prepared[0], operation, prepared[1], a, b, threads,
                                    bool(check))
            if direct is not None:
                result, found = direct
                if found is not None:
                    _report.warn(found, NAMES[operation][2], np.shape(a) or np.shape(b), None,
                                 3)
                return result
    return _prepared_call(operation, a, b, zone, datum, method, threads, out, bool(check),
                          projection)


def _prepared_call(operation: int, a: Any, b: Any, zone: Any, datum: Any, method: Any,
                   threads: Any, out: Any, check: bool,
                   projection: Optional[_native.Projection]) -> Any:
    """call for any arguments: every one checked, arrays broadcast and laid
    out for the engine."""
    in_names, out_names, _ = NAMES[operation]
    d = projection.datum if projection is not None else datum_code_and_name(datum)[0]
    m = method_code(method)
    t = thread_count(threads)
    zone_value = projection.zone if projection is not None else scalar_zone(zone)
    p = None
    if zone_value is not None:
        p = projection if projection is not None else native_projection(d, zone_value)
        if projection is None:
            _remember(zone, datum, method, p, m)
    x = as_float64(a, in_names[0])
    y = as_float64(b, in_names[1])
    if p is not None and out is None:
        # Numbers, and arrays now converted (lists, other dtypes), as call
        # takes them.
        direct = _native.direct(p, operation, m, x if x.ndim else float(x),
                                y if y.ndim else float(y), t, check)
        if direct is not None:
            result, found = direct
            if found is not None:
                _report.warn(found, NAMES[operation][2], x.shape or y.shape, None, 4)
            return result
    zones = None if zone_value is not None else zone_array(zone)
    shapes = [x.shape, y.shape] + ([zones.shape] if zones is not None else [])
    try:
        shape = np.broadcast_shapes(*shapes)
    except ValueError:
        what = f"{in_names[0]}, {in_names[1]} and zone" if zones is not None else \
            f"{in_names[0]} and {in_names[1]}"
        raise ValueError(f"{what} do not broadcast together: shapes "
                         f"{', '.join(str(s) for s in shapes)}") from None
    count = len(out_names)
    outs = _Outputs(out, count, shape, out_names, x)
    # An output may be an input itself, element for element; the native
    # module copies inputs that outputs overlap otherwise.
    fx, fy = outs.flat(x), outs.flat(y)
    second = outs.flats[1] if count == 2 else None
    if zones is None:
        assert p is not None
        found = _native.run(p, operation, m, fx, fy, outs.flats[0], second, t, check)
    else:
        fz = outs.flat(zones)
        try:
            found = _native.run_zones(d, fz, operation, m, fx, fy, outs.flats[0], second, t,
                                      check)
        except ValueError:
            # The engine names the element of the zones as it read them
            # (broadcast, in its order): name it in the zones as given.
            _check_zones(zones)
            raise
    outs.finish()
    if found is not None:
        _report.warn(found, NAMES[operation][2], shape, outs.order, 4)
    arrays = outs.arrays
    results: Tuple[Any, ...] = tuple(float(r) for r in arrays) \
        if out is None and shape == () else tuple(arrays)
    return results if count == 2 else results[0]


def _remember(zone: Any, datum: Any, method: Any, p: _native.Projection, m: int) -> None:
    if len(_prepared) < 1000:
        try:
            _prepared[(type(zone), zone, type(datum), datum, type(method), method)] = (p, m)
        except TypeError:  # unhashable: not remembered
            pass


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
        except (TypeError, ValueError, OverflowError):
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


class BadZone(ValueError):
    """A number that is no zone in an array of zones: its value, and where it
    is in that array (a tuple of indices)."""

    def __init__(self, value: Any, index: Tuple[int, ...]) -> None:
        self.value = value
        self.index = index
        where = str(index[0]) if len(index) == 1 else str(index)
        super().__init__(f"zone must be {ZONE_HELP}, not {value!r} (element {where} of the zones)")

    def __reduce__(self) -> Tuple[Any, Tuple[Any, Tuple[int, ...]]]:
        return (type(self), (self.value, self.index))


def zone_array(zone: Any) -> NDArray[Any]:
    """Per-point zones as an int32 or int64 array of their shape; every value
    is checked (here, or by the engine for int32 and int64 arrays)."""
    arr = np.asarray(zone)
    kind = arr.dtype.kind
    if kind == "i" and arr.dtype.itemsize in (4, 8) and arr.dtype.isnative:
        return arr
    if kind in "iu":
        _check_zones(arr)
        return arr.astype(np.int32)
    if kind == "f":
        with np.errstate(invalid="ignore"):
            bad = ~((arr >= ZONE_FIRST) & (arr <= ZONE_LAST) & (arr == np.floor(arr)))
        if bad.any():
            raise _zone_at(arr, bad)
        return arr.astype(np.int32)
    if kind in "USO":
        if kind in "US" and arr.size > 0:
            names, where = np.unique(arr, return_inverse=True)
            numbers = np.empty(len(names), dtype=np.int32)
            for k, v in enumerate(names):
                try:
                    numbers[k] = zone_number(_text(v))
                except ValueError:
                    raise _zone_at(arr, where.reshape(arr.shape) == k) from None
            return numbers[where].reshape(arr.shape)
        cache: Dict[Any, int] = {}
        out = np.empty(arr.shape, dtype=np.int32)
        flat = out.reshape(-1)
        for i, v in enumerate(arr.reshape(-1)):
            key = (type(v), v)
            if key not in cache:
                try:
                    cache[key] = zone_number(_text(v))
                except ValueError:
                    raise BadZone(v, _index(i, arr.shape)) from None
            flat[i] = cache[key]
        return out
    raise zone_error(zone if arr.ndim == 0 else arr)


def _text(v: Any) -> Any:
    return v.decode("ascii", "replace") if isinstance(v, bytes) else v


def _index(i: int, shape: Tuple[int, ...]) -> Tuple[int, ...]:
    return tuple(int(k) for k in np.unravel_index(i, shape))


def _check_zones(arr: NDArray[Any]) -> None:
    """Raises BadZone for the first integer that is no zone."""
    bad = (arr < ZONE_FIRST) | (arr > ZONE_LAST)
    if bad.any():
        raise _zone_at(arr, bad)


def _zone_at(arr: NDArray[Any], bad: NDArray[Any]) -> BadZone:
    i = int(np.flatnonzero(bad.reshape(-1))[0])
    value = arr.reshape(-1)[i]
    return BadZone(value.item() if isinstance(value, np.generic) else value,
                   _index(i, arr.shape))


def scalar_zone(zone: Any) -> Optional[int]:
    """The zone number of a scalar zone, None for per-point zones."""
    if isinstance(zone, (int, str)) or np.ndim(zone) == 0:
        if isinstance(zone, np.ndarray):
            zone = zone[()]
        return zone_number(zone)
    return None


class _Outputs:
    """The arrays a call returns, and the one-dimensional arrays the engine
    writes: the same memory where the arrays can be walked in one dimension
    (in the order of their strides), else buffers copied into them at the
    end. All inputs are walked in the same order."""

    def __init__(self, out: Any, count: int, shape: Tuple[int, ...], names: Sequence[str],
                 first_input: NDArray[Any]) -> None:
        self.shape = shape
        self.copies: List[Tuple[NDArray[Any], NDArray[Any]]] = []
        if out is None:
            # The results laid out as the first input is (C order for
            # anything else), so that it is read as it lies.
            self.order = _order(first_input) if first_input.shape == shape else None
            laid = tuple(shape[k] for k in self.order) if self.order else shape
            self.arrays: List[NDArray[Any]] = [
                np.empty(laid).transpose(_inverse(self.order)) if self.order else np.empty(shape)
                for _ in range(count)]
            self.flats = [self.flat(a) for a in self.arrays]
            return
        if count == 1 and isinstance(out, np.ndarray):
            out = (out,)
        if not isinstance(out, (tuple, list)) or len(out) != count:
            want = "an array" if count == 1 else f"a tuple of {count} arrays"
            raise TypeError(f"out must be {want} ({', '.join(names)}), not {type(out).__name__}")
        self.arrays = list(out)
        for a, name in zip(self.arrays, names):
            if not isinstance(a, np.ndarray):
                raise TypeError(f"out: {name} must be a NumPy array, not {type(a).__name__}")
            if a.dtype != np.float64:
                raise TypeError(f"out: {name} must be a float64 array, not {a.dtype}")
            if a.shape != shape:
                raise ValueError(f"out: {name} has the shape {a.shape}, the result has {shape}")
            if not a.flags.writeable:
                raise ValueError(f"out: {name} is read-only")
        if count == 2 and _overlap(self.arrays[0], self.arrays[1]):
            raise ValueError(f"out: {names[0]} and {names[1]} overlap")
        self.order = _order(self.arrays[0])
        self.flats = []
        for a in self.arrays:
            flat = self.flat(a)
            if a.size and not np.may_share_memory(flat, a):
                # No one-dimensional view in this order: a buffer, copied in at the end.
                flat = np.empty(a.size)
                self.copies.append((flat, a))
            self.flats.append(flat)

    def flat(self, arr: NDArray[Any]) -> NDArray[Any]:
        """arr broadcast to the result's shape, as one dimension in this
        call's order: a view wherever NumPy can make one (a copy elsewhere)."""
        if arr.shape != self.shape:
            arr = np.broadcast_to(arr, self.shape)
        if self.order:
            arr = arr.transpose(self.order)
        return arr.reshape(-1)

    def finish(self) -> None:
        for flat, target in self.copies:
            laid = target.transpose(self.order) if self.order else target
            laid[...] = flat.reshape(laid.shape)


def _order(a: NDArray[Any]) -> Optional[Tuple[int, ...]]:
    """The axes of a from the largest stride to the smallest (None: C order)."""
    if a.ndim < 2:
        return None
    strides = a.strides
    order = tuple(sorted(range(a.ndim), key=lambda k: -abs(strides[k])))
    return None if order == tuple(range(a.ndim)) else order


def _inverse(order: Tuple[int, ...]) -> Tuple[int, ...]:
    inverse = [0] * len(order)
    for k, axis in enumerate(order):
        inverse[axis] = k
    return tuple(inverse)


def _overlap(a: NDArray[Any], b: NDArray[Any]) -> bool:
    """Whether two arrays share an element (when that is too hard to tell: yes)."""
    try:
        return bool(np.shares_memory(a, b, max_work=10_000))
    except np.TooHardError:
        return True


__all__ = ["call", "native_projection", "as_float64", "zone_array", "scalar_zone", "BadZone",
           "FORWARD", "INVERSE", "CONVERGENCE", "SCALE", "NAMES"]
