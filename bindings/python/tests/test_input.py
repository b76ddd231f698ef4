"""Bad input: the library's refusals as InputError with code and message,
and values the binding refuses itself before any call."""

from __future__ import annotations

from pathlib import Path
from typing import Dict

import pytest
import tolma

from support import DATA, HEADER


def header(**changes: object) -> Dict[str, object]:
    return dict(HEADER, **changes)


@pytest.mark.parametrize(
    "call, code, message",
    [
        (lambda key: tolma.build(b"<Anmeldung/>", **header()), 252,
         "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden"),
        (lambda key: tolma.build(b"<DatenTeil>offen", **header()), 253,
         "Im xml-Parameter konnte der Text '</DatenTeil>' nicht gefunden werden"),
        (lambda key: tolma.build(DATA, **header(herstellerid="482<13")), 251,
         "herstellerid darf weder '<' noch '&' enthalten"),
        (lambda key: tolma.validate(b"<Varnek/>"), 254,
         "Im xml-Parameter konnte der Text '</Datei>' nicht gefunden werden"),
        (lambda key: tolma.seal(DATA), 255,
         "Im xml-Parameter konnte der Text '<DatenLieferant>' nicht gefunden werden"),
        (lambda key: tolma.open_payload(b"<Varnek></Varnek>", key), 261,
         "Im xml-Parameter konnte der Text '<Nutzdaten>' nicht gefunden werden"),
    ],
    ids=["no data part", "data part not closed", "markup in a value", "no Datei", "no supplier", "no payload"],
)
def test_library_refusal_is_input_error(call, code: int, message: str, transport_key: tolma.TransportKey) -> None:
    with pytest.raises(tolma.InputError) as raised:
        call(transport_key)
    assert (raised.value.code, raised.value.message) == (code, message)


def test_text_without_iso_8859_15_form_is_refused_before_any_call(scratch: Path) -> None:
    trace = scratch / "trace.log"
    tolma.init(trace_file=trace, trace_level=0)
    try:
        for character in ("\u0100", "\U0001f600"):
            with pytest.raises(UnicodeEncodeError, match="datenlieferant"):
                tolma.build(DATA, **header(datenlieferant="Kühn " + character))
            with pytest.raises(UnicodeEncodeError, match="common_name"):
                tolma.make_transport_key(common_name=character)
        # A call that reaches the library shows in the trace.
        with pytest.raises(tolma.InputError):
            tolma.validate(b"")
    finally:
        tolma.init(trace_file="")
    lines = trace.read_bytes()
    assert b"NivraValidateVarnekXML" in lines
    assert b"NivraMakeVarnekXML" not in lines and b"MakeTransportKey" not in lines


def test_text_is_encoded_to_iso_8859_15() -> None:
    # The euro sign is 0xA4 in ISO-8859-15 (Latin-1 has no euro sign).
    document = tolma.build(DATA, **header(datenlieferant="K\u00fchn \u20ac", herstellerid=b"48\xfc13"))
    assert b"<DatenLieferant>K\xfchn \xa4</DatenLieferant>" in document
    assert b"<HerstellerID>48\xfc13</HerstellerID>" in document


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: tolma.build(DATA.decode("iso-8859-15"), **header()), TypeError),
        (lambda: tolma.build(DATA, **header(testmerker=482913706)), TypeError),
        (lambda: tolma.validate(b"</Datei>\0"), ValueError),
        (lambda: tolma.build(DATA, **header(vorgang="send-Auth\0x")), ValueError),
        (lambda: tolma.init(target_ip="127.0.0.1\0"), ValueError),
    ],
    ids=["str document", "number as header value", "NUL in document", "NUL in text", "NUL in setting"],
)
def test_value_the_library_cannot_take_is_refused(call, error: type) -> None:
    with pytest.raises(error):
        call()


@pytest.mark.parametrize("password", ["Mond-\u0100-Laterne", "Mond-\0-Laterne"])
def test_proxy_password_is_in_no_message(password: str) -> None:
    try:
        with pytest.raises(ValueError) as raised:
            tolma.init(proxy_server="127.0.0.1", proxy_password=password)
    finally:
        tolma.init(proxy_server="", proxy_password="")
    text = str(raised.value) + repr(raised.value)
    assert "proxy_password" in text
    assert "Mond" not in text and "Laterne" not in text
    # Nothing behind the error carries it either.
    assert raised.value.__context__ is None and raised.value.__cause__ is None
    assert all("Mond" not in str(argument) for argument in raised.value.args)


def test_private_key_is_not_shown(transport_key: tolma.TransportKey) -> None:
    assert transport_key.private_key.decode("ascii")[:40] not in repr(transport_key)
