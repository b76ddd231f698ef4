"""Filings with the local clearing service through the binding, as an
application files: accepted, refused, with a transport key, and failed."""

from __future__ import annotations

import threading

import pytest
import tolma

from support import REPORT, SUPPLIER_AS_SENT, build, closed_port, file_once, target


def test_whole_filing_is_accepted(service: int) -> None:
    target(service)
    document = build()
    assert b"<SigUser><SigPruefung/>" in document

    sending, key = tolma.seal(document)
    with key:
        signed = tolma.sign_user(sending, key)
        assert b"<SigPruefung/>" not in signed and b"<SigUser>" in signed
        answer = tolma.transfer(signed, key)
    assert key.closed

    verdict = answer.verdict
    assert verdict == tolma.Verdict(0, "Die Daten wurden angenommen", [tolma.StackEntry(0, "")])
    assert verdict.accepted
    # The service read back what was sent, the supplier's umlauts as
    # ISO-8859-15 bytes and the data part byte for byte.
    receipt = answer.document
    assert b"<DatenLieferant>" + SUPPLIER_AS_SENT + b"</DatenLieferant>" in receipt
    assert b"<Eingang>" + REPORT + b"</Eingang>" in receipt


def test_transport_key_round_trip(service: int, transport_key: tolma.TransportKey) -> None:
    target(service)
    answer = file_once(transport_key)
    assert answer.verdict.accepted

    notice = (
        b"<Nutzdaten><Mitteilung><Betreff>Monatsbericht verbucht</Betreff><Text>Die Meldung von "
        + SUPPLIER_AS_SENT
        + b" wurde verbucht.</Text></Mitteilung></Nutzdaten>"
    )
    assert notice in tolma.open_payload(answer, transport_key)
    # A key made again from its stored texts opens it as well.
    with tolma.TransportKey(transport_key.certificate, transport_key.private_key) as stored:
        assert notice in tolma.open_payload(answer.document, stored)
    with pytest.raises(ValueError, match="cleared"):
        tolma.open_payload(answer, stored)


def test_refused_filing_is_a_verdict(refusing_service: int) -> None:
    target(refusing_service)
    verdict = file_once().verdict
    assert verdict == tolma.Verdict(
        30,
        "Die Meldung wurde abgelehnt: Prüfung der Summen fehlgeschlagen",
        [tolma.StackEntry(3012, "Summe der Positionen stimmt nicht")],
    )
    assert not verdict.accepted


def test_closed_port_raises_network_error() -> None:
    target(closed_port())
    with pytest.raises(tolma.NetworkError) as raised:
        file_once()
    error = raised.value
    assert (error.code, error.message, error.function) == (
        278,
        "Zu den Servern konnte keine Verbindung aufgebaut werden",
        "NivraTransfer",
    )
    assert str(error) == "NivraTransfer: status 278: Zu den Servern konnte keine Verbindung aufgebaut werden"


def test_answer_for_another_key_raises_decoding_error(service: int) -> None:
    target(service)
    sending, key = tolma.seal(build())
    _, other_key = tolma.seal(build())
    with key, other_key, pytest.raises(tolma.DecodingError) as raised:
        tolma.transfer(sending, other_key)
    assert (raised.value.code, raised.value.message) == (275, "Die Daten konnten nicht entschlüsselt werden")


def test_session_key_is_cleared_and_never_shown(service: int) -> None:
    target(service)
    sending, key = tolma.seal(build())
    secret = bytes(key._key)
    assert len(secret) == 24 and secret != bytes(24)
    assert secret.hex() not in repr(key) and str(list(secret)) not in repr(key)
    with key:
        assert tolma.transfer(sending, key).verdict.accepted
    assert bytes(key._key) == bytes(24) and "cleared" in repr(key)
    for use in (tolma.sign_user, tolma.transfer):
        with pytest.raises(ValueError, match="cleared"):
            use(sending, key)


def test_filings_in_several_threads_at_once(service: int) -> None:
    target(service)
    codes = []
    failures = []

    def file_some() -> None:
        try:
            for _ in range(20):
                codes.append(file_once().verdict.code)
        except BaseException as error:  # reported by the main thread
            failures.append(error)

    threads = [threading.Thread(target=file_some) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert codes == [0] * 80
