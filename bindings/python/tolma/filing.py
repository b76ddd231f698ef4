"""The library's calls: settings, building, sealing and filing a document,
transport keys and their payloads.

Each function makes one call of the library, with fresh status arguments,
and returns a copy of its result; the library's block is freed on every
path. A failed call raises TolmaError (a subclass by kind, see
tolma.errors); a value that cannot be passed raises TypeError or ValueError
(UnicodeEncodeError for a character without an ISO-8859-15 byte) before any
call.
"""

from __future__ import annotations

import ctypes
from ctypes import byref, c_char_p, c_int, c_ubyte, c_void_p
from typing import Any, Callable, List, Optional, Tuple, TypeVar, Union

from . import _encoding as encoding
from ._encoding import Document, Path, Text
from ._native import library, string_length
from .errors import TolmaError
from .verdict import Answer, answer_document

__all__ = [
    "SessionKey",
    "TransportKey",
    "init",
    "build",
    "seal",
    "sign_user",
    "transfer",
    "validate",
    "make_transport_key",
    "open_payload",
]

#: The length of a session key in bytes.
SESSION_KEY_SIZE = 24

_Secret = TypeVar("_Secret", bound="_ClearedOnClose")


class _ClearedOnClose:
    """A secret in a buffer of the binding's own, overwritten with zero
    bytes by close(), at the end of a ``with`` block and when the object is
    collected."""

    __slots__ = ("_closed",)
    _closed: bool

    # Kept here for close() from __del__ late at the interpreter's exit,
    # when the module's globals may be gone.
    _wipe = staticmethod(ctypes.memset)

    @property
    def closed(self) -> bool:
        """True once the secret has been cleared."""
        return self._closed

    def close(self) -> None:
        """Overwrites the secret with zero bytes; it cannot be used after."""
        raise NotImplementedError

    def __enter__(self: _Secret) -> _Secret:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        # An object whose construction failed holds nothing to clear.
        if hasattr(self, "_closed"):
            self.close()


class SessionKey(_ClearedOnClose):
    """The session key of one sending document, made by :func:`seal`.

    It is needed for :func:`sign_user` and :func:`transfer` of that document
    and opens the answer's data part, so it is a secret: its 24 bytes are
    held in a buffer of their own, never shown by ``repr``, and overwritten
    with zero bytes by :meth:`close` (also at the end of a ``with`` block and
    when the object is collected). A key belongs to one call at a time.
    """

    __slots__ = ("_key", "_length")

    def __init__(self) -> None:
        self._key = (c_ubyte * SESSION_KEY_SIZE)()
        self._length = c_int(0)
        self._closed = False

    def close(self) -> None:
        """Overwrites the key with zero bytes; it cannot be used after."""
        self._wipe(self._key, 0, len(self._key))
        self._length.value = 0
        self._closed = True

    def __repr__(self) -> str:
        return "<tolma.SessionKey, cleared>" if self._closed else "<tolma.SessionKey, not shown>"

    def _arguments(self) -> Tuple[Any, Any]:
        if self._closed:
            raise ValueError("the session key has been cleared")
        return self._key, byref(self._length)


class TransportKey(_ClearedOnClose):
    """A transport key: the certificate text (public) and the private-key
    text (secret), both Base64 text as :func:`make_transport_key` makes them.

    The private key opens every payload sent to the certificate: store it
    like a password. It is held in a buffer of its own, never shown by
    ``repr``, and overwritten with zero bytes by :meth:`close` (also at the
    end of a ``with`` block and when the object is collected). Make one from
    stored texts with ``TransportKey(certificate, private_key)``.
    """

    __slots__ = ("certificate", "_private_key")

    def __init__(self, certificate: Text, private_key: Text) -> None:
        self.certificate: bytes = encoding.text("certificate", certificate)
        self._private_key = ctypes.create_string_buffer(encoding.text("private_key", private_key, secret=True))
        self._closed = False

    @classmethod
    def _from_block(cls, certificate: bytes, pointer: int) -> TransportKey:
        # Copied from the library's block straight into the key's own
        # buffer, with no bytes object between that could not be cleared.
        length = string_length(pointer)
        key = cls.__new__(cls)
        key.certificate = certificate
        key._private_key = ctypes.create_string_buffer(length + 1)
        ctypes.memmove(key._private_key, pointer, length)
        key._closed = False
        return key

    @property
    def private_key(self) -> bytes:
        """A copy of the private-key text, e.g. for storing it."""
        return self._private_key_argument().value

    def close(self) -> None:
        """Overwrites the private key with zero bytes; it cannot be used after."""
        self._wipe(self._private_key, 0, len(self._private_key))
        self._closed = True

    def __repr__(self) -> str:
        state = "cleared" if self._closed else "private key not shown"
        return f"<tolma.TransportKey, certificate of {len(self.certificate)} bytes, {state}>"

    def _private_key_argument(self) -> "ctypes.Array[ctypes.c_char]":
        if self._closed:
            raise ValueError("the transport key has been cleared")
        return self._private_key


def init(
    *,
    proxy_server: Optional[Text] = None,
    proxy_port: Union[int, Text, None] = None,
    proxy_user: Optional[Text] = None,
    proxy_password: Optional[Text] = None,
    trace_file: Optional[Path] = None,
    trace_level: Union[int, Text, None] = None,
    target_ip: Optional[Text] = None,
    target_file: Optional[Text] = None,
    target_port: Union[int, Text, None] = None,
) -> None:
    """Stores settings of the library (NivraInit).

    Only the settings given (not None) are passed, in the order of the
    parameters (a trace file is opened before its level is set); the others
    keep their values. The empty text clears a setting. Ports and the trace
    level may be given as numbers. The settings hold for every later call
    of the process, in every thread.

    proxy_password is a secret: no message of the binding shows it.
    """
    given: List[Tuple[str, bytes, Any, Callable[[str, Any], bytes]]] = [
        ("proxy_server", b"ProxyServer", proxy_server, encoding.text),
        ("proxy_port", b"ProxyPort", proxy_port, encoding.number_or_text),
        ("proxy_user", b"ProxyUser", proxy_user, encoding.text),
        ("proxy_password", b"ProxyPwd", proxy_password, _secret),
        ("trace_file", b"TraceFile", trace_file, encoding.path),
        ("trace_level", b"TraceLevel", trace_level, encoding.number_or_text),
        ("target_ip", b"TargetIP", target_ip, encoding.text),
        ("target_file", b"TargetFile", target_file, encoding.text),
        ("target_port", b"TargetPort", target_port, encoding.number_or_text),
    ]
    pairs = []
    for parameter, setting, value, convert in given:
        if value is not None:
            pairs += [setting, convert(parameter, value)]
    settings = (c_char_p * (len(pairs) + 1))(*pairs, None)
    library().call("NivraInit", settings)


def _secret(name: str, value: Text) -> bytes:
    return encoding.text(name, value, secret=True)


def build(
    data: Document,
    *,
    verfahren: Text,
    datenart: Text,
    vorgang: Text,
    testmerker: Text,
    herstellerid: Text,
    datenlieferant: Text,
    transport_key: Union[TransportKey, Text, None] = None,
) -> bytes:
    """Builds the transfer document around the first
    ``<DatenTeil>...</DatenTeil>`` of DATA (NivraMakeVarnekXML).

    The header values are inserted as given; the data supplier is escaped
    for XML by the library. A vorgang of exactly ``send-Auth`` or
    ``send-Auth-Offline`` adds the signature-user block. transport_key: a
    TransportKey or its certificate text, for a payload in the answer that
    only its private key opens; None for none.
    """
    if isinstance(transport_key, TransportKey):
        certificate: Optional[bytes] = transport_key.certificate
    else:
        certificate = encoding.optional_text("transport_key", transport_key)
    values = [
        encoding.text(name, value)
        for name, value in (
            ("verfahren", verfahren),
            ("datenart", datenart),
            ("vorgang", vorgang),
            ("testmerker", testmerker),
            ("herstellerid", herstellerid),
            ("datenlieferant", datenlieferant),
        )
    ]
    return library().text("NivraMakeVarnekXML", encoding.document("data", data), *values, certificate)


def seal(document: Document) -> Tuple[bytes, SessionKey]:
    """Makes a fresh session key and the sending document (MakeVarnekXML),
    in which the data supplier, a transport key and the data part are
    encrypted for the service.

    Returns the sending document and its session key; keep the key for
    :func:`sign_user` and :func:`transfer` of this document, and close it
    (or use it in a ``with`` block) once the answer has been read. On a
    failure the key is cleared before the error is raised.
    """
    xml = encoding.document("document", document)
    key = SessionKey()
    try:
        return library().text("MakeVarnekXML", xml, key._key, byref(key._length)), key
    except BaseException:
        key.close()
        raise


def sign_user(document: Document, key: SessionKey) -> bytes:
    """Encrypts the signature-user block (``<SigUser>...</SigUser>``) of a
    sending document with its session key (EncodeSigUser); a document
    without such a block comes back unchanged."""
    return library().text("EncodeSigUser", encoding.document("document", document), *key._arguments())


def transfer(document: Document, key: SessionKey) -> Answer:
    """Sends the sending document to the clearing servers, or to the single
    target set with :func:`init` (NivraTransfer), and returns the answer
    with its data part decrypted with the session key.

    Blocks for the whole exchange. A filing the service refused is an
    answer too: read ``answer.verdict``. Raises NetworkError when sending
    failed (278: no connection) and DecodingError when the answer could not
    be decrypted.
    """
    return Answer(library().text("NivraTransfer", encoding.document("document", document), *key._arguments()))


def validate(document: Document) -> bytes:
    """NivraValidateVarnekXML: the library's fixed answer "validation not
    implemented" (code 0) for a document that has a ``</Datei>``. It checks
    nothing of the filing."""
    return library().text("NivraValidateVarnekXML", encoding.document("document", document))


def make_transport_key(
    common_name: Optional[Text] = None,
    email: Optional[Text] = None,
    organisation: Optional[Text] = None,
    unit: Optional[Text] = None,
    locality: Optional[Text] = None,
    country: Optional[Text] = None,
) -> TransportKey:
    """Makes an RSA 2048 transport key with a self-signed certificate whose
    subject holds the given values (MakeTransportKey); values that are None,
    empty or unusable are left out. Blocks while the key is generated.

    The library's block holding the private key is overwritten with zero
    bytes before it is freed.
    """
    values = [
        encoding.optional_text(name, value)
        for name, value in (
            ("common_name", common_name),
            ("email", email),
            ("organisation", organisation),
            ("unit", unit),
            ("locality", locality),
            ("country", country),
        )
    ]
    lib = library()
    private_key = c_void_p()
    try:
        certificate = lib.text("MakeTransportKey", *values, byref(private_key))
        if private_key.value is None:
            raise TolmaError(291, "the call reported success but handed out no private key", "MakeTransportKey")
        return TransportKey._from_block(certificate, private_key.value)
    finally:
        lib.wipe_and_free(private_key.value)


def open_payload(answer: Union[Answer, Document], transport_key: TransportKey) -> bytes:
    """Decrypts the ``<Nutzdaten>`` payload of an answer with the transport
    key the filing carried (NivraDecodeVarnekXML_ND) and returns the answer
    with the plain payload between the unchanged markers."""
    xml = answer_document(answer)
    return library().text(
        "NivraDecodeVarnekXML_ND", xml, transport_key.certificate, transport_key._private_key_argument()
    )
