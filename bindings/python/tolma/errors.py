"""The exceptions of the binding.

A call the library reports as failed raises :class:`TolmaError` or one of its
subclasses, chosen by the status code; catch the subclass of the kind you can
handle and :class:`TolmaError` for the rest. A filing the service refused is
no exception: it is an answer whose verdict says so.
"""

from __future__ import annotations

__all__ = [
    "TolmaError",
    "InputError",
    "NetworkError",
    "DecodingError",
    "HeapError",
    "VerdictError",
    "LibraryError",
]


class TolmaError(Exception):
    """A call of the library that reported a status other than 0.

    Attributes:
        code: the status code (251-291).
        message: the library's message for it, decoded from Latin-1.
        function: the name of the library function that reported it.
    """

    def __init__(self, code: int, message: str, function: str = "") -> None:
        super().__init__(code, message, function)
        self.code = code
        self.message = message
        self.function = function

    def __str__(self) -> str:
        prefix = f"{self.function}: " if self.function else ""
        return f"{prefix}status {self.code}: {self.message}"


class InputError(TolmaError):
    """Bad input or a bad call (251-262): fix the call or the document;
    repeating it will not help."""


class NetworkError(TolmaError):
    """Sending failed or the exchange broke (270-281 but 272-275), e.g. 278
    when no connection could be made: retry later."""


class DecodingError(TolmaError):
    """An encrypted part could not be decoded (272-275): a key that does not
    belong to the document, or a damaged answer."""


class HeapError(TolmaError):
    """Status 291. Mostly an exhausted heap; the library also reports other
    failures without a code of their own with it, and its message then says
    which (a network error text, for one)."""


class VerdictError(ValueError):
    """An answer without a readable return-code block: there is no verdict to
    read. Raised by the binding itself; no call of the library failed."""


class LibraryError(OSError):
    """The library could not be loaded, lacks a function, or is of a major
    version this binding does not know."""


def error_for(code: int, message: str, function: str) -> TolmaError:
    """The exception for a status code, of the subclass of its kind."""
    if 251 <= code <= 262:
        kind: type[TolmaError] = InputError
    elif 272 <= code <= 275:
        kind = DecodingError
    elif 270 <= code <= 281:
        kind = NetworkError
    elif code == 291:
        kind = HeapError
    else:
        kind = TolmaError
    return kind(code, message, function)
