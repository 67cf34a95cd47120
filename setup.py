"""The build of the Python package (pyproject.toml): the extension module is
the CMake target zolvek_python, built in a folder of its own under
setuptools' build folder; the package's version is the CMake project's."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(zolvek VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(len(os.sched_getaffinity(0))))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        "-DZOLVEK_PYTHON=ON", "-DZOLVEK_TESTS=OFF",
                        "-DZOLVEK_BENCHMARKS=OFF", "-DZOLVEK_MAN_PAGES=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "--target", "zolvek_python",
                        "--parallel", jobs], check=True, stdout=subprocess.DEVNULL)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = next((build / "python").glob("zolvek.cpython-*.so"))
        shutil.copyfile(built, target)
        shutil.copyfile(ROOT / "python" / "zolvek.pyi", target.parent / "zolvek.pyi")


setup(version=project_version(),
      ext_modules=[Extension("zolvek", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      packages=[], py_modules=[],  # the extension only: no package discovery
      zip_safe=False)
