"""The package installs offline with pip and works from where it went.

Run on its own (pytest-3 tests/install_check.py): it needs pip and
setuptools, which the binding's other tests do not. pip builds in the
folder it installs from and leaves build files there, so it is given a copy
of the package folder; the copy and the installed files are removed at the
end.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PACKAGE_ROOT = Path(__file__).resolve().parent.parent

# Imports the installed package alone (-I: no PYTHONPATH, no user site, no
# current folder), then calls the library through it.
CHECK = """
import sys
sys.path.insert(0, sys.argv[1])
import importlib.metadata, pathlib, tolma
package = pathlib.Path(tolma.__file__).parent
print(package.parent == pathlib.Path(sys.argv[1]), (package / "py.typed").is_file())
print(tolma.__version__, importlib.metadata.version("tolma"))
print(tolma.read_verdict(tolma.validate(b"<Datei></Datei>")).text)
"""


def test_offline_install_into_a_folder() -> None:
    with tempfile.TemporaryDirectory(prefix="tolma-python-install-") as scratch:
        source = Path(scratch) / "source"
        target = Path(scratch) / "target"
        shutil.copytree(
            PACKAGE_ROOT, source, ignore=shutil.ignore_patterns("tests", "build", "*.egg-info", "__pycache__")
        )
        environment = {k: v for k, v in os.environ.items() if not k.startswith("PIP_")}
        environment["PYTHONDONTWRITEBYTECODE"] = "1"
        subprocess.run(
            [sys.executable, "-m", "pip", "install", "--no-index", "--no-deps", "--no-build-isolation",
             "--no-cache-dir", "--disable-pip-version-check", "--no-compile", "--quiet",
             "--target", str(target), str(source)],
            env=environment, check=True, timeout=120,
        )
        assert sorted(path.name for path in target.iterdir()) == ["tolma", f"tolma-{os.environ['TOLMA_VERSION']}.dist-info"]

        done = subprocess.run(
            [sys.executable, "-I", "-c", CHECK, str(target)],
            env=environment, capture_output=True, text=True, check=True, timeout=60,
        )
        version = os.environ["TOLMA_VERSION"]
        assert done.stdout == f"True True\n{version} {version}\nDie Validierung ist nicht implementiert\n"
