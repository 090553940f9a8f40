"""Builds the extension module gexo._native with CMake.

The CMake project in this folder adds the gexo source tree and links the C++
API's own target, so the projection is compiled with the project's
floating-point flags and gives the C function's bits. The module and the C++
API's shared library go into the package.

The source tree is GEXO_SOURCE_DIR when set, else the copy that a source
distribution carries in cpp/, else the checkout this folder is part of. The
version is the one of its VERSION file, read at build time.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent

# What the gexo source tree's root CMake project reads when the module is
# built (tests, benchmarks and the Windows release are switched off), copied
# into a source distribution as cpp/.
CPP_TREE = ["CMakeLists.txt", "VERSION", "LICENSE", "cmake", "include", "src", "tools",
            "packaging", "examples"]
SDIST_CPP = "cpp"


def source_tree() -> Path:
    given = os.environ.get("GEXO_SOURCE_DIR")
    for candidate in ([Path(given)] if given else [HERE / SDIST_CPP, HERE.parent]):
        if (candidate / "include" / "gexo.hpp").is_file():
            return candidate.resolve()
    where = given or f"{HERE / SDIST_CPP} or {HERE.parent}"
    raise RuntimeError(
        f"gexo's C++ sources are not in {where}: build the Python package from its source "
        "distribution, from python/ in a checkout of gexo, or set GEXO_SOURCE_DIR")


def version() -> str:
    return (source_tree() / "VERSION").read_text(encoding="ascii").strip()


def version_module(package_dir: Path) -> None:
    (package_dir / "_version.py").write_text(
        f'"""The release number, from the gexo source tree\'s VERSION file."""\n\n'
        f'__version__ = "{version()}"\n', encoding="ascii")


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    def build_extension(self, ext: Extension) -> None:
        source = source_tree()
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(HERE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython_EXECUTABLE={sys.executable}", f"-DGEXO_SOURCE_DIR={source}"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(4, os.cpu_count() or 1))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_native", "-j", jobs],
                       check=True)
        module, library = (build / "package-files.txt").read_text().split()
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        shutil.copyfile(library, target.parent / Path(library).name)


class BuildPyWithVersion(build_py):
    """Writes gexo/_version.py (into the source folder for an editable install)."""

    def run(self) -> None:
        super().run()
        if getattr(self, "editable_mode", False):
            version_module(HERE / "gexo")
        else:
            version_module(Path(self.build_lib) / "gexo")


class SdistWithSources(sdist):
    """A source distribution that builds on its own: the C++ sources go in as cpp/."""

    def make_release_tree(self, base_dir: str, files: list[str]) -> None:
        super().make_release_tree(base_dir, files)
        source = source_tree()
        for name in CPP_TREE:
            src, dst = source / name, Path(base_dir) / SDIST_CPP / name
            if src.is_dir():
                shutil.copytree(src, dst, ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
            else:
                dst.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(src, dst)


setup(version=version(), ext_modules=[CMakeExtension("gexo._native")],
      cmdclass={"build_ext": BuildWithCMake, "build_py": BuildPyWithVersion,
                "sdist": SdistWithSources})
