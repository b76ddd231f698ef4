"""Every result and every session key given back: a long run of filings
keeps the process's memory flat."""

from __future__ import annotations

import gc
import os

import tolma

from support import file_once, target

PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
# A filing's four results are some kilobytes together: one of them kept per
# filing would grow 2000 filings by far more than this.
ALLOWED_GROWTH = 4 * 1024 * 1024


def resident_size() -> int:
    gc.collect()
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE_SIZE


def file_and_read(count: int) -> None:
    for _ in range(count):
        assert file_once().verdict.accepted
        # A failed call's result is given back too.
        try:
            tolma.seal(b"<DatenTeil></DatenTeil>")
        except tolma.InputError:
            pass


def test_memory_stays_flat_over_2000_filings(service: int) -> None:
    target(service)
    file_and_read(200)
    before = resident_size()
    file_and_read(2000)
    growth = resident_size() - before
    assert growth < ALLOWED_GROWTH, f"resident size grew by {growth} bytes over 2000 filings"
