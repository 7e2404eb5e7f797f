"""The `tarnel-visual` console script: the command line's own dispatch, run by the compiled
module on the whole argument list; its status becomes the process's."""
import sys

from . import _native


def main():
    sys.exit(_native._run_cli(sys.argv))
