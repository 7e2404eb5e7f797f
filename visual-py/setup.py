"""Puts the compiled `_native` module into the package. It comes from the project's own build
(`TARNEL_BUILD_DIR`, else the checkout's `build/release`), which is brought up to date first on
every install: a module left from before a pull is older than its sources, and an install must
not hand out the old one. The checkout's build goes through the project's build script (through
the shared compiler cache, and configured anew when sources were added); another configured build
folder is built as it is; a folder that is no build at all is taken as it is. Nothing to do costs
one look at the build's files. The package gets a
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
    checkout_build = ROOT / "build" / "release"
    build_dir = pathlib.Path(os.environ.get("TARNEL_BUILD_DIR") or checkout_build)
    native = build_dir / "visual-py" / "tarnel_visual" / NATIVE
    build_script = ROOT / "tools" / "build.sh"
    if build_script.exists() and build_dir.resolve() == checkout_build.resolve():
        subprocess.run(["bash", str(build_script), "release", "_native"], cwd=ROOT, check=True)
    elif (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_native"], check=True)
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
