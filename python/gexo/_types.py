"""The types of the package's arguments and results, for annotations."""

from __future__ import annotations

from typing import Any, Literal, Sequence, Tuple, Union

import numpy as np
from numpy.typing import NDArray


#: How to compute: the C function's bits, or the SIMD batch path.
Method = Literal["exact", "fast"]
#: A datum by name ("jgd2011", "tokyo", ...) or by its code 0 to 2.
Datum = Union[str, int]
#: One zone for every point: 1 to 19, or its Roman numeral.
ZoneScalar = Union[int, str, "np.integer[Any]"]
#: A number: a latitude, a longitude, an X or a Y.
Scalar = Union[float, "np.floating[Any]", "np.integer[Any]"]
#: Many numbers: a NumPy array of any shape, a list or a tuple.
ArrayInput = Union[NDArray[Any], Sequence[Any]]
#: What a coordinate may be.
Coord = Union[Scalar, ArrayInput]
#: One zone for every point, or a zone per point.
Zones = Union[ZoneScalar, ArrayInput]
#: The results for arrays.
Float64Array = NDArray[np.float64]
#: The two arrays that forward and inverse can write into.
Out2 = Tuple[Float64Array, Float64Array]

__all__ = ["Method", "Datum", "ZoneScalar", "Scalar", "ArrayInput", "Coord", "Zones",
           "Float64Array", "Out2"]
