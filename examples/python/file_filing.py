#!/usr/bin/env python3
"""Files a small monthly report with the clearing service at HOST:PORT through
the tolma library, using ctypes only, and prints the service's verdict.

    file_filing.py [LIBRARY] HOST PORT

LIBRARY is the library's path or name, libtolma.so.1 on Linux (tolma.dll on
Windows); without it the environment variable TOLMA_LIBRARY names it. Exit
code: 0 when every call succeeded and the service accepted the filing
(verdict 0), 1 otherwise, 2 on wrong usage.
"""
import ctypes
import os
import re
import sys
from ctypes import POINTER, byref, c_char_p, c_int, c_ubyte, c_void_p

# Every text handed to the library is ISO-8859-15 bytes; its messages are
# Latin-1.
DOCUMENT_ENCODING = "iso-8859-15"
MESSAGE_ENCODING = "latin-1"

SUPPLIER = "Gebrüder Kühn & Söhne OHG"
DATA = (
    '<Anmeldung><DatenTeil><Monatsbericht version="3" zeitraum="2026-11">'
    '<Position nr="1"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>'
    "</Monatsbericht></DatenTeil></Anmeldung>"
)
KEY_SIZE = 24


class Failure(Exception):
    """A call that reported a status other than 0."""


def load(path):
    """Loads the library and declares the functions this program calls.

    Every function that returns a string gets restype c_void_p: with
    c_char_p ctypes would copy the text into a bytes object and drop the
    pointer, which FreeMemory needs to give the block back.
    """
    # CDLL calls with the caller-cleans convention the exports use, also
    # for the 32-bit Windows DLL (WinDLL would be wrong there).
    lib = ctypes.CDLL(path)
    status = [POINTER(c_int), c_char_p, POINTER(c_int)]
    key = POINTER(c_ubyte)
    functions = {
        "NivraInit": (None, status + [POINTER(c_char_p)]),
        "NivraMakeVarnekXML": (c_void_p, status + [c_char_p] * 8),
        "MakeVarnekXML": (c_void_p, status + [c_char_p, key, POINTER(c_int)]),
        "EncodeSigUser": (c_void_p, status + [c_char_p, key, POINTER(c_int)]),
        "NivraTransfer": (c_void_p, status + [c_char_p, key, POINTER(c_int)]),
        "FreeMemory": (None, [POINTER(c_void_p)]),
    }
    for name, (restype, argtypes) in functions.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


class Tolma:
    """The library's calls, each raising Failure on a status other than 0."""

    def __init__(self, lib):
        self.lib = lib
        self.code = c_int(-1)
        self.message = ctypes.create_string_buffer(512)
        self.length = c_int(0)

    def call(self, name, *args):
        # The status arguments are set afresh before every call: the length
        # is an in/out argument.
        self.code.value = -1
        self.message.value = b""
        self.length.value = len(self.message)
        result = getattr(self.lib, name)(byref(self.code), self.message, byref(self.length), *args)
        if self.code.value != 0:
            self.free(result)
            text = self.message.value.decode(MESSAGE_ENCODING)
            raise Failure(f"{name}: status {self.code.value}: {text}")
        return result

    def text(self, name, *args):
        """Calls a string-returning function; returns its result as bytes and
        gives the library's block back."""
        pointer = self.call(name, *args)
        if pointer is None:
            raise Failure(f"{name}: no result")
        try:
            return ctypes.string_at(pointer)
        finally:
            self.free(pointer)

    def free(self, pointer):
        if pointer is not None:
            self.lib.FreeMemory(byref(c_void_p(pointer)))


def verdict_of(answer):
    """The code of the answer's return-code block, or None when it has none."""
    match = re.search(rb"<RC><Rueckgabe><Code>(\d+)</Code>", answer)
    return int(match.group(1)) if match else None


def file_once(tolma, host, port):
    settings = (c_char_p * 7)(b"TargetIP", host.encode("ascii"), b"TargetPort", port.encode("ascii"),
                              b"TargetFile", b"/Varnek2/EMS", None)
    tolma.call("NivraInit", settings)

    fields = [DATA, "Meldung", "Monatsbericht", "send-Auth", "482913706", "48213", SUPPLIER]
    # No transport key (None): the answer carries no payload for one.
    document = tolma.text("NivraMakeVarnekXML", *[f.encode(DOCUMENT_ENCODING) for f in fields], None)

    # The session key made here is needed for the signature-user block and
    # for reading the answer.
    key = (c_ubyte * KEY_SIZE)()
    key_length = c_int(0)
    sending = tolma.text("MakeVarnekXML", document, key, byref(key_length))
    signed_sending = tolma.text("EncodeSigUser", sending, key, byref(key_length))
    return tolma.text("NivraTransfer", signed_sending, key, byref(key_length))


def main(argv):
    if len(argv) == 4:
        library, host, port = argv[1:]
    elif len(argv) == 3 and os.environ.get("TOLMA_LIBRARY"):
        library, (host, port) = os.environ["TOLMA_LIBRARY"], argv[1:]
    else:
        print(f"usage: {argv[0]} [LIBRARY] HOST PORT (or TOLMA_LIBRARY=LIBRARY)", file=sys.stderr)
        return 2
    try:
        answer = file_once(Tolma(load(library)), host, port)
    except (OSError, AttributeError, UnicodeEncodeError, Failure) as error:
        print(error, file=sys.stderr)
        return 1
    verdict = verdict_of(answer)
    if verdict is None:
        print("the answer has no return code", file=sys.stderr)
        return 1
    print(f"verdict: {verdict}")
    return 0 if verdict == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
