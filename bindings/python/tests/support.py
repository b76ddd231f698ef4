"""What the binding's tests share: the local clearing service and a filing."""

from __future__ import annotations

import ctypes
import os
import select
import signal
import socket
import subprocess
import time
from typing import Dict, List, Optional

import tolma

SUPPLIER = "Gebrüder Kühn & Söhne OHG"
# The supplier as the service reads it back: ISO-8859-15, escaped for XML.
SUPPLIER_AS_SENT = b"Gebr\xfcder K\xfchn &amp; S\xf6hne OHG"
REPORT = (
    b'<Monatsbericht version="3" zeitraum="2026-11">'
    b'<Position nr="1"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>'
    b"</Monatsbericht>"
)
DATA = b"<Anmeldung><DatenTeil>" + REPORT + b"</DatenTeil></Anmeldung>"


# The header values of a monthly report with a signature-user block.
HEADER: Dict[str, object] = dict(
    verfahren="Meldung",
    datenart="Monatsbericht",
    vorgang="send-Auth",
    testmerker="482913706",
    herstellerid="48213",
    datenlieferant=SUPPLIER,
)


def build(transport_key: Optional[tolma.TransportKey] = None) -> bytes:
    """The transfer document of the monthly report."""
    return tolma.build(DATA, transport_key=transport_key, **HEADER)  # type: ignore[arg-type]


def target(port: int) -> None:
    """Points the library at the local service on PORT."""
    tolma.init(target_ip="127.0.0.1", target_port=port, target_file="/Varnek2/EMS")


def file_once(transport_key: Optional[tolma.TransportKey] = None) -> tolma.Answer:
    """One whole filing with the target set: build, seal, sign, transfer."""
    sending, key = tolma.seal(build(transport_key))
    with key:
        return tolma.transfer(tolma.sign_user(sending, key), key)


def closed_port() -> int:
    """A port of 127.0.0.1 that was free a moment ago and has no listener."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _end_with_parent() -> None:
    # The service gets SIGTERM when the test process dies, however it dies.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class ClearingService:
    """The local clearing service on 127.0.0.1 with a free port, started
    with the given options (e.g. --fault refuse) and stopped by stop()."""

    def __init__(self, *options: str) -> None:
        command: List[str] = [
            os.environ["TOLMA_CLEARING_SERVICE"],
            "--key",
            os.environ["TOLMA_RECIPIENT_KEY"],
            "--host",
            "127.0.0.1",
            "--port",
            "0",
            *options,
        ]
        self.process = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, preexec_fn=_end_with_parent
        )
        try:
            self.port = self._read_port()
        except BaseException:
            self.stop()
            raise

    def _read_port(self) -> int:
        assert self.process.stdout is not None
        line = b""
        deadline = time.monotonic() + 10
        while not line.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.process.stdout], [], [], remaining)[0]:
                raise RuntimeError("the clearing service did not say where it listens within 10 s")
            chunk = os.read(self.process.stdout.fileno(), 256)
            if not chunk:
                raise RuntimeError(f"the clearing service ended with {self.process.wait()} before listening")
            line += chunk
        prefix = b"listening on 127.0.0.1:"
        if not line.startswith(prefix):
            raise RuntimeError(f"unexpected first line of the clearing service: {line!r}")
        return int(line[len(prefix) :].strip())

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout is not None:
            self.process.stdout.close()
