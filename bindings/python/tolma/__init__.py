"""tolma: file with the Varnek clearing service from Python.

A thin layer over the tolma library's nine functions (loaded with ctypes):
each call raises a TolmaError (by kind: InputError, NetworkError,
DecodingError, HeapError) when the library reports a failure, frees every
result the library returns, and takes documents as ISO-8859-15 bytes and
text values as str or bytes. A filing the service refused is an answer with
its verdict, not an exception.

    document = tolma.build(data, verfahren="Meldung", datenart="Monatsbericht",
                           vorgang="send-Auth", testmerker="482913706",
                           herstellerid="48213", datenlieferant="Kühn OHG")
    sending, key = tolma.seal(document)
    with key:
        answer = tolma.transfer(tolma.sign_user(sending, key), key)
    print(answer.verdict.code, answer.verdict.text)

The library is the file named by the environment variable TOLMA_LIBRARY,
else libtolma.so.1 (tolma.dll on Windows) found by the platform's search;
it is loaded on the first call.
"""

from ._version import __version__
from .errors import (
    DecodingError,
    HeapError,
    InputError,
    LibraryError,
    NetworkError,
    TolmaError,
    VerdictError,
)
from .filing import (
    SessionKey,
    TransportKey,
    build,
    init,
    make_transport_key,
    open_payload,
    seal,
    sign_user,
    transfer,
    validate,
)
from .verdict import Answer, StackEntry, Verdict, read_verdict

__all__ = [
    "__version__",
    "Answer",
    "DecodingError",
    "HeapError",
    "InputError",
    "LibraryError",
    "NetworkError",
    "SessionKey",
    "StackEntry",
    "TolmaError",
    "TransportKey",
    "Verdict",
    "VerdictError",
    "build",
    "init",
    "make_transport_key",
    "open_payload",
    "read_verdict",
    "seal",
    "sign_user",
    "transfer",
    "validate",
]
