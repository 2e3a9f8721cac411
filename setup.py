"""The build of `pip install .` and `python3 -m build`: the extension corvane._corvane is the
CMake target corvane_python, configured for the interpreter that runs the build; the package's
Python files come from python/corvane.

The module's page builder (corvane.view) needs the viewer's npm packages in viewer/node_modules
(`CORVANE_VIEW_DEPS=1 scripts/install-deps.sh`); without them the module is built without it.
CMAKE_BUILD_PARALLEL_LEVEL sets the build's parallel jobs (default: every core).
"""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(corvane VERSION ([0-9.]+)", text).group(1)


def has_viewer_packages():
    modules = SOURCE / "viewer" / "node_modules"
    return (modules / "esbuild" / "bin" / "esbuild").exists() and (modules / "three").is_dir()


class CMakeBuild(build_ext):
    """Builds the module alone (no tests, no executables) in the build's temporary folder."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython_EXECUTABLE={sys.executable}", "-DCORVANE_TESTS=OFF",
                     f"-DCORVANE_VIEW={'ON' if has_viewer_packages() else 'OFF'}"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "corvane_python", "-j", jobs],
                       check=True)
        built = build / "python" / "corvane" / ("_corvane" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["corvane"],
    package_dir={"": "python"},
    package_data={"corvane": ["_corvane.pyi", "py.typed"]},
    ext_modules=[Extension("corvane._corvane", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # Not build/, the folder of the project's own CMake build.
    options={"build": {"build_base": "build-pip"}},
)
