"""Shared pytest setup: where the build put its artefacts."""
import os
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("TARNEL_BUILD_DIR", ROOT / "build" / "release"))
