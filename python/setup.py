"""Builds the extension module gexo._native with CMake.

The CMake project in this folder adds the gexo source tree (the folder above,
or GEXO_SOURCE_DIR) and links the C++ API's own target, so the projection is
compiled with the project's floating-point flags and gives the C function's
bits. The module and the C++ API's shared library go into the package.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    def build_extension(self, ext: Extension) -> None:
        source = Path(os.environ.get("GEXO_SOURCE_DIR", HERE.parent)).resolve()
        if not (source / "include" / "gexo.hpp").is_file():
            raise RuntimeError(
                f"gexo's C++ sources are not in {source}: build the Python package from a "
                "checkout of the gexo repository (python/ inside it), or set GEXO_SOURCE_DIR")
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


setup(ext_modules=[CMakeExtension("gexo._native")], cmdclass={"build_ext": BuildWithCMake})
