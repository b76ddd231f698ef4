"""Finding the library, refusing another major version, and the version."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path
from typing import Dict

import pytest
import tolma

LIBRARY = os.environ["TOLMA_LIBRARY"]
PACKAGE_ROOT = str(Path(tolma.__file__).resolve().parent.parent)

# Files once with the library the binding finds, in a process of its own,
# and says whether the library ended up mapped into the process.
PROGRAM = """
import sys, tolma
try:
    tolma.validate(b"</Datei>")
    print("loaded")
except tolma.LibraryError as error:
    print("refused:", error)
maps = open("/proc/self/maps").read()
print("mapped" if any(n in maps for n in sys.argv[1:]) else "not mapped")
"""


def run_binding(environment: Dict[str, str], *names: str) -> str:
    env = {k: v for k, v in os.environ.items() if k not in ("TOLMA_LIBRARY", "LD_LIBRARY_PATH")}
    env.update(environment, PYTHONPATH=PACKAGE_ROOT, PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run(
        [sys.executable, "-c", PROGRAM, *names], env=env, capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_version_is_the_library_project_version() -> None:
    assert tolma.__version__ == os.environ["TOLMA_VERSION"]


@pytest.mark.parametrize("major", ["1", "2"])
def test_library_of_another_major_version_is_refused(major: str, scratch: Path) -> None:
    # A copy of the library whose SONAME names another major version.
    data = Path(LIBRARY).read_bytes()
    assert data.count(b"libtolma.so.1\0") == 1
    copy = scratch / "libtolma-copy.so"
    copy.write_bytes(data.replace(b"libtolma.so.1\0", f"libtolma.so.{major}\0".encode()))

    output = run_binding({"TOLMA_LIBRARY": str(copy)}, str(copy))
    if major == "1":
        assert output == "loaded\nmapped\n"
    else:
        assert output == (
            f"refused: the tolma library {copy} has major version 2; "
            f"this binding ({tolma.__version__}) works with major version 1 only\nnot mapped\n"
        )


def test_library_is_found_by_its_runtime_name(scratch: Path) -> None:
    (scratch / "libtolma.so.1").symlink_to(LIBRARY)
    assert run_binding({"LD_LIBRARY_PATH": str(scratch)}, str(scratch), LIBRARY) == "loaded\nmapped\n"
    output = run_binding({}, LIBRARY)
    assert output.startswith("refused: cannot load the tolma library libtolma.so.1: ")
    assert output.endswith("\nnot mapped\n")
