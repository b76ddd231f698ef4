"""Turning the caller's values into the bytes the library takes.

The library converts nothing: every text it takes is ISO-8859-15 bytes,
ended by a NUL. A ``str`` is encoded strictly, so that a character without
an ISO-8859-15 byte is an error here, before any call, and never reaches the
service as a wrong letter; a NUL inside a value is refused, since the
library would see the value cut there.
"""

from __future__ import annotations

import os
import sys
from typing import Optional, Union

#: The encoding of every document and text value.
DOCUMENT_ENCODING = "iso-8859-15"

Text = Union[str, bytes, bytearray, memoryview]
Document = Union[bytes, bytearray, memoryview]
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def document(name: str, value: Document) -> bytes:
    """A document argument: bytes-like only, already ISO-8859-15."""
    if isinstance(value, str):
        raise TypeError(f"{name} must be bytes in ISO-8859-15, not str (encode it with .encode('iso-8859-15'))")
    return _without_nul(name, _bytes(name, value))


def text(name: str, value: Text, secret: bool = False) -> bytes:
    """A text argument: bytes as they are, a str encoded to ISO-8859-15.

    The message of the error for a secret value shows nothing of it.
    """
    if isinstance(value, str):
        encoded: Optional[bytes] = None
        try:
            encoded = value.encode(DOCUMENT_ENCODING)
        except UnicodeEncodeError as error:
            if not secret:
                raise UnicodeEncodeError(
                    DOCUMENT_ENCODING, error.object, error.start, error.end, f"{error.reason} ({name})"
                ) from None
        # Raised out here, so that the error raised by encode(), which holds
        # the whole value, is not kept as its context.
        if encoded is None:
            raise ValueError(f"{name} holds a character that ISO-8859-15 does not have")
    else:
        encoded = _bytes(name, value)
    return _without_nul(name, encoded, secret)


def optional_text(name: str, value: Optional[Text]) -> Optional[bytes]:
    """A text argument that may be None (NULL for the library)."""
    return None if value is None else text(name, value)


def number_or_text(name: str, value: Union[int, Text]) -> bytes:
    """A setting that is a number: an int, or its text."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a number or text, not bool")
    if isinstance(value, int):
        return str(value).encode("ascii")
    return text(name, value)


def path(name: str, value: Path) -> bytes:
    """A file name: as the platform names files (the file-system encoding
    on POSIX systems, the ANSI code page the library reads on Windows)."""
    if isinstance(value, (bytes, bytearray, memoryview)):
        encoded = bytes(value)
    else:
        try:
            name_text = os.fspath(value)
        except TypeError:
            raise TypeError(f"{name} must be a path, str or bytes, not {type(value).__name__}") from None
        if isinstance(name_text, bytes):
            encoded = name_text
        elif sys.platform == "win32":
            encoded = name_text.encode("mbcs", "strict")
        else:
            encoded = os.fsencode(name_text)
    return _without_nul(name, encoded)


def _bytes(name: str, value: object) -> bytes:
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"{name} must be str or bytes, not {type(value).__name__}")


def _without_nul(name: str, value: bytes, secret: bool = False) -> bytes:
    at = value.find(b"\0")
    if at >= 0:
        where = "" if secret else f" at byte {at}"
        raise ValueError(f"{name} holds a NUL byte{where}, where the library would cut it")
    return value
