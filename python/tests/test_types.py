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


def test_mypy_rejects_what_the_types_forbid(tmp_path):
    # Each line below is wrong, and mypy must say so: the types are precise,
    # not Any.
    wrong = {
        'gexo.forward(36.0, 140.0, 9, method="quick")': 'variant of "forward"',
        "gexo.forward(36.0, 140.0, 9)[0].shape": "float",
        "gexo.scale(36.0, 140.0, 9).shape": "float",
        "gexo.Projection(9).forward(36.0, 140.0)[0].shape": "float",
        "x: float = gexo.forward([36.0], 140.0, 9)[0]": "ndarray",
        "gexo.convergence(36.0, 140.0, 9, check=1.5)": 'variant of "convergence"',
    }
    sample = tmp_path / "wrong.py"
    sample.write_text("import gexo\n\n" + "\n".join(wrong) + "\n")
    config = Path(__file__).parent.parent / "pyproject.toml"
    stdout, stderr, status = mypy_api.run(["--config-file", str(config), "--cache-dir",
                                           str(tmp_path / "cache"), str(sample)])
    assert status == 1, stdout + stderr
    for line, (code, what) in enumerate(wrong.items(), start=3):
        errors = [e for e in stdout.splitlines() if f"wrong.py:{line}: error" in e]
        assert errors and what in " ".join(errors), (code, stdout)
