"""The examples in the docstrings run and print what they say; the package
carries its type information."""

import doctest
import warnings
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


def python_blocks():
    """(where, code) of each Python block of the repository's README and of
    its documentation pages (docs/*.md)."""
    from conftest import REPO
    blocks = []
    for page in [REPO / "README.md"] + sorted((REPO / "docs").glob("*.md")):
        lines = page.read_text(encoding="utf-8").splitlines()
        start = None
        for i, line in enumerate(lines):
            if start is None and line.strip() == "```python":
                start = i + 1
            elif start is not None and line.strip() == "```":
                where = f"{page.relative_to(REPO)}:{start + 1}"
                blocks.append((where, "\n".join(lines[start:i]) + "\n"))
                start = None
    return blocks


@pytest.mark.parametrize("where, code", python_blocks(), ids=lambda v: str(v)[:20])
def test_documented_python_blocks_run(where, code, tmp_path, monkeypatch):
    """Each Python block of the documentation runs as a script would; whatever
    it leaves in a data frame df is checked against the package in this
    process: the round trip, and X and Y each in its row's zone."""
    if "dask" in code:
        pytest.importorskip("distributed")
    import numpy as np
    monkeypatch.chdir(tmp_path)
    namespace = {"__name__": "__main__"}
    try:
        with warnings.catch_warnings():  # (a block may set filters of its own)
            warnings.simplefilter("ignore", gexo.PositionWarning)
            exec(compile(code, where, "exec"), namespace)
        df = namespace.get("df")
        if df is not None:
            df = df.compute() if hasattr(df, "compute") else df
            assert np.abs(df["B"] - df["lat"]).max() < 1e-9
            assert np.abs(df["L"] - df["lon"]).max() < 1e-9
            x, y = gexo.forward(df["lat"], df["lon"], df["kei"])
            assert np.array_equal(x, df["X"]) and np.array_equal(y, df["Y"])
    finally:
        for name in ("client", "cluster"):
            if namespace.get(name) is not None:
                namespace[name].close()
