"""The warnings about the positions of a call: those that look wrong for
their zone (converted all the same) and those the projection cannot give
(their results are NaN). The native module finds them and words each one as
the gexo command does; this module counts them in and warns."""

from __future__ import annotations

import contextvars
import warnings
from typing import Any, Iterator, List, Optional, Sequence, Tuple
from contextlib import contextmanager

import numpy as np


class PositionWarning(UserWarning):
    """What a call found about its positions: ``count`` of ``total`` are
    meant, the first few at ``positions`` (indices into the result, an int
    for one dimension, a tuple for more, None for a call on numbers)."""

    def __init__(self, message: str, count: int, total: int, positions: List[Any]) -> None:
        super().__init__(message)
        self.count = count
        self.total = total
        self.positions = positions


class PlausibilityWarning(PositionWarning):
    """Positions converted all the same that are unlikely to be what was
    meant, as the gexo command warns about its rows: a latitude or longitude
    outside Japan (20 to 46 degrees north, 122 to 155 east; a lost sign, the
    two swapped), a point more than 150 km from its zone's central meridian or
    700 km north or south of its origin (a wrong zone; X in millimetres). ``check=False`` leaves them unchecked; a warnings filter
    hides them too (``warnings.simplefilter("ignore", gexo.PlausibilityWarning)``)."""


class DomainWarning(PositionWarning):
    """Positions the projection cannot give, as the gexo command rejects them
    (a latitude beyond 90 degrees: latitude and longitude swapped?; a
    longitude 90 degrees or more from the central meridian; a Y that would
    reach 18 386 km; to the inverse, X beyond a pole or Y beyond that reach):
    their results are NaN. Not switched off by ``check=False``; a warnings
    filter hides them."""


for _category in (PositionWarning, PlausibilityWarning, DomainWarning):
    _category.__module__ = "gexo"  # their public name, in tracebacks and -W options

FIRST = "the first {}"

# Where the arrays of a call lie in a larger one (gexo.dask: a block in the
# whole array): the start of each dimension, so that the warnings name the
# positions by their place in the whole.
_block_start: contextvars.ContextVar[Optional[Tuple[int, ...]]] = \
    contextvars.ContextVar("gexo_block_start", default=None)


@contextmanager
def block_at(start: Tuple[int, ...]) -> Iterator[None]:
    """Warnings within name positions as in an array of which the call's
    results are the block starting at `start`."""
    token = _block_start.set(start)
    try:
        yield
    finally:
        _block_start.reset(token)


def warn(found: Tuple[int, Sequence[Tuple[int, str]], int, Sequence[Tuple[int, str]]],
         operation: str, shape: Tuple[int, ...], order: Optional[Tuple[int, ...]],
         stacklevel: int) -> None:
    """Warns about what the native module found (see its report()), as from
    the frame `stacklevel` levels above the caller."""
    doubtful, doubts, faulty, faults = found
    total = int(np.prod(shape))
    if faulty:
        _warn(DomainWarning, operation, faulty, total, faults, shape, order, stacklevel,
              ("position cannot be projected (its results are NaN)",
               "positions cannot be projected (their results are NaN)"))
    if doubtful:
        # The command's words for its rows.
        note = "converted all the same; check=False turns this off"
        _warn(PlausibilityWarning, operation, doubtful, total, doubts, shape, order, stacklevel,
              (f"position looks wrong for its zone ({note})",
               f"positions look wrong for their zone ({note})"))


def _warn(category: Any, operation: str, count: int, total: int,
          found: Sequence[Tuple[int, str]], shape: Tuple[int, ...],
          order: Optional[Tuple[int, ...]], stacklevel: int, words: Tuple[str, str]) -> None:
    # In the order of the result's indices (the engine may have walked it in another).
    first = sorted(((_place(i, shape, order), text) for i, text in found),
                   key=lambda pair: pair[0] if shape else 0)
    start = _block_start.get()
    if start is not None and len(start) == len(shape):
        first = [(_shifted(p, start), text) for p, text in first]
        at = start[0] if len(start) == 1 else start
        operation = f"dask.{operation} (the block at [{_index_text(at)}])"
    positions = [p for p, _ in first]
    if not shape:
        message = f"gexo.{operation}: the {words[0]}: {first[0][1]}"
    else:
        head = f"{count} of {total} {words[0] if total == 1 else words[1]}"
        if count > len(first):
            head += ", " + FIRST.format(len(first))
        lines = [f"  [{_index_text(p)}]: {text}" for p, text in first]
        message = f"gexo.{operation}: {head}:\n" + "\n".join(lines)
    warnings.warn(category(message, count, total, positions), stacklevel=stacklevel + 2)


def _place(i: int, shape: Tuple[int, ...], order: Optional[Tuple[int, ...]]) -> Any:
    """Element i in the order the engine walked the result, as its index in
    the result."""
    if not shape:
        return None
    if len(shape) == 1:
        return i
    laid = tuple(shape[k] for k in order) if order else shape
    walked = np.unravel_index(i, laid)
    index = [0] * len(shape)
    for k, axis in enumerate(order or range(len(shape))):
        index[axis] = int(walked[k])
    return tuple(index)


def _shifted(p: Any, start: Tuple[int, ...]) -> Any:
    if isinstance(p, int):
        return p + start[0]
    return tuple(i + s for i, s in zip(p, start))


def _index_text(p: Any) -> str:
    return str(p) if isinstance(p, int) else ", ".join(str(k) for k in p)


__all__ = ["PositionWarning", "PlausibilityWarning", "DomainWarning", "warn"]
