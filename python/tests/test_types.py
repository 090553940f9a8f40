"""The package's type information: mypy --strict accepts the package itself
and code that uses it (typing_sample.py)."""

from pathlib import Path

import pytest

import gexo

mypy_api = pytest.importorskip("mypy.api")


def test_mypy_strict_on_the_package_and_a_user(tmp_path):
    here = Path(__file__).parent
    config = here.parent / "pyproject.toml"
    stdout, stderr, status = mypy_api.run([
        "--config-file", str(config), "--cache-dir", str(tmp_path),
        str(Path(gexo.__file__).parent), str(here / "typing_sample.py")])
    assert status == 0, stdout + stderr
