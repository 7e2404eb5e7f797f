"""tarnel-visual: an interactive visual explorer of a property-graph file, served on 127.0.0.1.

The compiled extension `_native` does the work; this package re-exports what it offers under
names of its own as they land.
"""
from . import _native  # noqa: F401
