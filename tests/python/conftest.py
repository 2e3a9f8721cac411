"""Shared fixtures of the module's tests: the built tools and the golden runs' table."""

import os
import shlex
from pathlib import Path

import pytest

GOLDEN = Path(os.environ.get("CORVANE_GOLDEN_DIR", Path(__file__).parents[1] / "golden"))


def tool(name: str) -> str:
    """A built executable beside corvane (CORVANE_BINARY, set by CTest)."""
    return str(Path(os.environ["CORVANE_BINARY"]).with_name(name))


def golden_cases():
    """(name, options) for every line of tests/golden/cases.txt."""
    cases = []
    for line in (GOLDEN / "cases.txt").read_text().splitlines():
        words = shlex.split(line)
        if words:
            options = dict(zip(words[1::2], words[2::2]))
            cases.append(pytest.param(words[0], options, id=words[0]))
    return cases
