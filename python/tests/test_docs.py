"""The examples in the docstrings run and print what they say; the package
carries its type information."""

import doctest
import importlib
from pathlib import Path

import pytest

import gexo


@pytest.mark.parametrize("module", ["gexo", "gexo._api", "gexo._projection", "gexo.dask"])
def test_docstring_examples(module):
    if module == "gexo.dask":
        pytest.importorskip("distributed")
    result = doctest.testmod(importlib.import_module(module), optionflags=doctest.ELLIPSIS)
    assert result.attempted > 0 and result.failed == 0


def test_installed_package_has_types_and_its_library():
    folder = Path(gexo.__file__).parent
    assert (folder / "py.typed").is_file() and (folder / "_native.pyi").is_file()
    assert list(folder.glob("libgexocpp.so.*")), "the C++ API's library travels with the module"
    for name in gexo.__all__:
        assert getattr(gexo, name) is not None
    for function in (gexo.forward, gexo.inverse, gexo.convergence, gexo.scale, gexo.Projection):
        assert ">>> " in function.__doc__
