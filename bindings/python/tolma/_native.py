"""Finding and loading the library, and calling its functions.

Each function is declared here once. Every function that returns a string
is declared to return ``c_void_p``: ctypes would turn a ``c_char_p`` result
into ``bytes`` and drop the pointer that ``FreeMemory`` needs. The status
arguments are made afresh for every call and belong to that call alone, so
that calls may run in several threads at once; the loaded library is the
only state the module shares.
"""

from __future__ import annotations

import ctypes
import os
import re
import struct
import sys
import threading
from ctypes import POINTER, byref, c_char_p, c_int, c_ubyte, c_void_p
from typing import Any, Callable, Dict, Optional, Tuple

from ._version import __version__
from .errors import LibraryError, TolmaError, error_for

#: The major version of the library's interface this binding is made for.
MAJOR_VERSION = int(__version__.split(".")[0])

#: The environment variable that names the library's path.
LIBRARY_VARIABLE = "TOLMA_LIBRARY"

#: The name the platform's search looks for when the variable is not set.
RUNTIME_NAME = "tolma.dll" if sys.platform == "win32" else f"libtolma.so.{MAJOR_VERSION}"

# Larger than every message of the library (catalogue texts, network error
# texts of at most 256 bytes).
MESSAGE_SIZE = 1024

# Messages are Latin-1, whatever the documents are.
MESSAGE_ENCODING = "latin-1"

_STATUS = [POINTER(c_int), c_char_p, POINTER(c_int)]
_KEY = POINTER(c_ubyte)
_PROTOTYPES: Dict[str, Any] = {
    "NivraInit": (None, _STATUS + [POINTER(c_char_p)]),
    "NivraMakeVarnekXML": (c_void_p, _STATUS + [c_char_p] * 8),
    "NivraValidateVarnekXML": (c_void_p, _STATUS + [c_char_p]),
    "MakeVarnekXML": (c_void_p, _STATUS + [c_char_p, _KEY, POINTER(c_int)]),
    "EncodeSigUser": (c_void_p, _STATUS + [c_char_p, _KEY, POINTER(c_int)]),
    "NivraTransfer": (c_void_p, _STATUS + [c_char_p, _KEY, POINTER(c_int)]),
    "MakeTransportKey": (c_void_p, _STATUS + [c_char_p] * 6 + [POINTER(c_void_p)]),
    "NivraDecodeVarnekXML_ND": (c_void_p, _STATUS + [c_char_p] * 3),
    "FreeMemory": (None, [POINTER(c_void_p)]),
}


class Library:
    """The loaded library with its functions declared."""

    def __init__(self, name: str) -> None:
        """Loads the library NAME (a path, or a name for the platform's
        search) and declares its functions.

        Raises LibraryError when it cannot be loaded, lacks a function, or
        is of another major version.
        """
        self.name = name
        if sys.platform != "win32":
            _refuse_other_major(name, _soname_major(name))
        try:
            # CDLL calls with the caller-cleans convention of the exports,
            # also for the 32-bit Windows DLL (WinDLL would be wrong there).
            dll = ctypes.CDLL(name)
        except OSError as error:
            raise LibraryError(f"cannot load the tolma library {name}: {error}") from None
        if sys.platform == "win32":
            _refuse_other_major(name, _windows_file_major(dll._handle))
        self._functions: Dict[str, Callable[..., Any]] = {}
        for function_name, (restype, argtypes) in _PROTOTYPES.items():
            try:
                function = getattr(dll, function_name)
            except AttributeError:
                raise LibraryError(f"the library {name} has no function {function_name}") from None
            function.restype = restype
            function.argtypes = argtypes
            self._functions[function_name] = function
        self._dll = dll

    def call(self, function_name: str, *arguments: Any) -> None:
        """Calls a function that returns nothing; raises on a failure."""
        code, message, length = _status_arguments()
        self._functions[function_name](byref(code), message, byref(length), *arguments)
        _check(function_name, code, message)

    def text(self, function_name: str, *arguments: Any) -> bytes:
        """Calls a function that returns a string and returns a copy of it.

        The library's block is given back with FreeMemory on every path,
        also when the call failed (it then holds the empty string or is
        NULL) and when the copy cannot be made.
        """
        code, message, length = _status_arguments()
        result = None
        try:
            result = self._functions[function_name](byref(code), message, byref(length), *arguments)
            _check(function_name, code, message)
            if result is None:
                raise TolmaError(291, "the call reported success but returned no result", function_name)
            return ctypes.string_at(result)
        finally:
            self.free(result)

    def free(self, pointer: Optional[int]) -> None:
        """Gives a block back to the library; None does nothing."""
        if pointer is not None:
            self._functions["FreeMemory"](byref(c_void_p(pointer)))

    def wipe_and_free(self, pointer: Optional[int]) -> None:
        """Overwrites a string block with zero bytes over its length, then
        gives it back (FreeMemory does not wipe)."""
        if pointer is not None:
            ctypes.memset(pointer, 0, string_length(pointer))
            self.free(pointer)


def string_length(pointer: int) -> int:
    """The length of the NUL-terminated string at POINTER, found without
    copying the string into a bytes object (which could not be cleared)."""
    characters = ctypes.cast(pointer, POINTER(ctypes.c_char))
    length = 0
    while characters[length] != b"\0":
        length += 1
    return length


def _status_arguments() -> Tuple[c_int, "ctypes.Array[ctypes.c_char]", c_int]:
    return c_int(-1), ctypes.create_string_buffer(MESSAGE_SIZE), c_int(MESSAGE_SIZE)


def _check(function_name: str, code: c_int, message: Any) -> None:
    if code.value != 0:
        raise error_for(code.value, message.value.decode(MESSAGE_ENCODING), function_name)


_lock = threading.Lock()
_loaded: Optional[Library] = None


def library() -> Library:
    """The library, loaded on first use: the path in TOLMA_LIBRARY, else the
    runtime name (libtolma.so.1, tolma.dll) through the platform's search."""
    global _loaded
    loaded = _loaded
    if loaded is None:
        with _lock:
            if _loaded is None:
                _loaded = Library(os.environ.get(LIBRARY_VARIABLE) or RUNTIME_NAME)
            loaded = _loaded
    return loaded


def _refuse_other_major(name: str, major: Optional[int]) -> None:
    if major is not None and major != MAJOR_VERSION:
        raise LibraryError(
            f"the tolma library {name} has major version {major}; "
            f"this binding ({__version__}) works with major version {MAJOR_VERSION} only"
        )


def _soname_major(name: str) -> Optional[int]:
    """The major version in the SONAME of the ELF file NAME, or in NAME
    itself when it is a name for the search (e.g. libtolma.so.1); None when
    neither tells, or when NAME is a path to no file (loading it fails)."""
    soname: Optional[str] = name
    if os.path.isfile(name):
        try:
            found = _elf_soname(name)
        except (OSError, ValueError, struct.error):
            found = None
        soname = found.decode("latin-1") if found is not None else None
    elif os.path.dirname(name):
        return None
    match = re.search(r"\.so\.([0-9]+)", soname or "")
    return int(match.group(1)) if match else None


def _elf_soname(path: str) -> Optional[bytes]:
    """The DT_SONAME of an ELF shared object, found as the loader finds it
    (program headers, the dynamic segment, its string table); None when the
    file is no ELF file or has no SONAME."""
    with open(path, "rb") as file:

        def read(offset: int, size: int) -> bytes:
            file.seek(offset)
            data = file.read(size)
            if len(data) != size:
                raise ValueError("truncated ELF file")
            return data

        ident = read(0, 16)
        if ident[:4] != b"\x7fELF" or ident[4] not in (1, 2) or ident[5] not in (1, 2):
            return None
        wide = ident[4] == 2
        order = "<" if ident[5] == 1 else ">"
        if wide:
            (table,) = struct.unpack(order + "Q", read(32, 8))
            entry_size, count = struct.unpack(order + "HH", read(54, 4))
        else:
            (table,) = struct.unpack(order + "I", read(28, 4))
            entry_size, count = struct.unpack(order + "HH", read(42, 4))
        loads = []
        dynamic = None
        for index in range(count):
            header = read(table + index * entry_size, entry_size)
            if wide:
                kind, _, offset, address, _, size = struct.unpack_from(order + "IIQQQQ", header)
            else:
                kind, offset, address, _, size = struct.unpack_from(order + "IIIII", header)
            if kind == 1:  # PT_LOAD
                loads.append((address, offset, size))
            elif kind == 2:  # PT_DYNAMIC
                dynamic = (offset, size)
        if dynamic is None:
            return None
        entry_format = order + ("qQ" if wide else "iI")
        entry_length = struct.calcsize(entry_format)
        entries = read(dynamic[0], dynamic[1] - dynamic[1] % entry_length)
        strings = soname = None
        for tag, value in struct.iter_unpack(entry_format, entries):
            if tag == 0:  # DT_NULL
                break
            if tag == 5:  # DT_STRTAB
                strings = value
            elif tag == 14:  # DT_SONAME
                soname = value
        if strings is None or soname is None:
            return None
        for address, offset, size in loads:
            if address <= strings + soname < address + size:
                file.seek(offset + strings + soname - address)
                return file.read(256).split(b"\0", 1)[0]
        return None


def _windows_file_major(handle: int) -> Optional[int]:
    """The FILEVERSION major of the loaded DLL's version resource; None when
    it has none."""
    if sys.platform != "win32":
        return None
    from ctypes import wintypes

    kernel32 = ctypes.WinDLL("kernel32")
    version = ctypes.WinDLL("version")
    kernel32.GetModuleFileNameW.argtypes = [wintypes.HMODULE, wintypes.LPWSTR, wintypes.DWORD]
    path = ctypes.create_unicode_buffer(32768)
    if not kernel32.GetModuleFileNameW(handle, path, len(path)):
        return None
    size = version.GetFileVersionInfoSizeW(path, None)
    data = ctypes.create_string_buffer(size)
    if not size or not version.GetFileVersionInfoW(path, 0, size, data):
        return None
    info = c_void_p()
    length = wintypes.UINT()
    if not version.VerQueryValueW(data, "\\", byref(info), byref(length)) or length.value < 12:
        return None
    # VS_FIXEDFILEINFO: its signature, the structure's version, then the
    # file version's major and minor in one DWORD.
    signature, _, file_version_high = struct.unpack("<3I", ctypes.string_at(info, 12))
    return file_version_high >> 16 if signature == 0xFEEF04BD else None
