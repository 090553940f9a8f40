"""The package's version is the source tree's one release number (VERSION)."""

import importlib.metadata

import gexo
from conftest import REPO


def test_version_is_the_one_of_the_source_tree():
    assert gexo.__version__ == (REPO / "VERSION").read_text(encoding="ascii").strip()


def test_installed_metadata_carries_the_same_version_and_the_license():
    metadata = importlib.metadata.metadata("gexo")
    assert metadata["Version"] == gexo.__version__
    assert metadata["License"] == "MIT"
    files = importlib.metadata.files("gexo") or []
    license_files = [f for f in files if f.name == "LICENSE"]
    assert license_files, "the wheel carries LICENSE in its metadata"
    assert license_files[0].read_text() == (REPO / "LICENSE").read_text()
