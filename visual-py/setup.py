"""Puts the compiled `_native` module into the package. It comes from the project's own build
(`TARNEL_BUILD_DIR`, else the checkout's `build/release`); when that build has no module yet, the
project's build script makes it first, through the shared compiler cache. The package gets a
stripped copy (the build folder keeps its line tables for developers), and the wheel is tagged for
the stable ABI the module is built against, so one build serves every later interpreter."""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

ROOT = pathlib.Path(__file__).resolve().parent.parent
NATIVE = "_native.abi3.so"
# The oldest interpreter of the limited API the module is compiled for (Py_LIMITED_API in
# visual-py/CMakeLists.txt).
LIMITED_API = "cp310"


def built_native():
    build_dir = pathlib.Path(os.environ.get("TARNEL_BUILD_DIR") or ROOT / "build" / "release")
    native = build_dir / "visual-py" / "tarnel_visual" / NATIVE
    if not native.exists():
        subprocess.run(["bash", str(ROOT / "tools" / "build.sh"), "release", "_native"],
                       cwd=ROOT, check=True)
    if not native.exists():
        raise SystemExit(f"tarnel-visual: the build made no {native}")
    return native


class BuildWithNative(build_py):
    def run(self):
        super().run()
        target = pathlib.Path(self.build_lib) / "tarnel_visual"
        target.mkdir(parents=True, exist_ok=True)
        installed = target / NATIVE
        shutil.copy2(built_native(), installed)
        strip = shutil.which("strip")
        if strip is None:
            print("tarnel-visual: no `strip` on PATH (binutils); the module is installed with its "
                  "line tables", file=sys.stderr)
            return
        subprocess.run([strip, "--strip-unneeded", str(installed)], check=True)


class NativeDistribution(Distribution):
    # The wheel carries a compiled module, so it is tagged for this platform.
    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildWithNative}, distclass=NativeDistribution,
      options={"bdist_wheel": {"py_limited_api": LIMITED_API}})
