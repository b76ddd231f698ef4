"""Fixtures of the binding's tests: the local clearing services they file
with, started once for the session and stopped at its end, also when a test
fails."""

from __future__ import annotations

import os
import tempfile
from pathlib import Path
from typing import Iterator

import pytest
import tolma

from support import ClearingService

# The tests talk to the local service only; no proxy may come between.
for variable in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"):
    os.environ.pop(variable, None)


@pytest.fixture(scope="session")
def service() -> Iterator[int]:
    """The port of a local clearing service that accepts filings."""
    running = ClearingService()
    try:
        yield running.port
    finally:
        running.stop()


@pytest.fixture(scope="session")
def refusing_service() -> Iterator[int]:
    """The port of a local clearing service that refuses every filing."""
    running = ClearingService("--fault", "refuse")
    try:
        yield running.port
    finally:
        running.stop()


@pytest.fixture(scope="session")
def transport_key() -> Iterator[tolma.TransportKey]:
    """A transport key, made once (key generation takes a while)."""
    with tolma.make_transport_key(
        common_name="Kühn Buchhaltung",
        email="buchhaltung@example.invalid",
        organisation="Gebrüder Kühn & Söhne OHG",
        country="DE",
    ) as key:
        yield key


@pytest.fixture
def scratch() -> Iterator[Path]:
    """A folder of the test's own, removed after it."""
    with tempfile.TemporaryDirectory(prefix="tolma-python-") as folder:
        yield Path(folder)
