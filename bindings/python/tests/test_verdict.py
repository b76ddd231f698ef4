"""Reading the verdict of an answer: the rules of the return-code block."""

from __future__ import annotations

import pytest
import tolma
from tolma import StackEntry, Verdict


def answer(block: bytes) -> bytes:
    return b'<?xml version="1.0"?><Varnek><TransferHeader>' + block + b"</TransferHeader><DatenTeil></DatenTeil></Varnek>"


@pytest.mark.parametrize(
    "block, verdict",
    [
        (b"<RC><Rueckgabe><Code>0</Code><Text>Die Daten wurden angenommen</Text></Rueckgabe>"
         b"<Stack><Code>0</Code><Text/></Stack></RC>",
         Verdict(0, "Die Daten wurden angenommen", [StackEntry(0, "")])),
        # Blanks around a code; the five entities, each resolved once; the
        # euro sign of ISO-8859-15; several stack entries.
        (b"<RC><Rueckgabe><Code> \r\n30\t</Code><Text>a &amp;lt; b &lt; c &gt; &quot;d&quot; &apos;e&apos; \xa4</Text>"
         b"</Rueckgabe><Stack><Code>3012</Code><Text>Summe</Text></Stack><Stack><Code>-7</Code></Stack></RC>",
         Verdict(30, "a &lt; b < c > \"d\" 'e' \u20ac", [StackEntry(3012, "Summe"), StackEntry(-7, "")])),
        # The first block counts; a stack entry ahead of the result does not.
        (b"<RC><Stack><Code>1</Code></Stack><Rueckgabe><Code>4</Code><Text/></Rueckgabe></RC>"
         b"<RC><Rueckgabe><Code>0</Code></Rueckgabe></RC>",
         Verdict(4, "", [])),
    ],
    ids=["accepted", "entities and blanks", "first block"],
)
def test_verdict_is_read(block: bytes, verdict: Verdict) -> None:
    assert tolma.read_verdict(answer(block)) == verdict
    assert tolma.Answer(answer(block)).verdict == verdict
    assert verdict.accepted == (verdict.code == 0)


@pytest.mark.parametrize(
    "block, problem",
    [
        (b"", "no return-code block"),
        (b"<RC><Rueckgabe><Code>0</Code>", "no return-code block"),
        (b"<RC><Stack><Code>0</Code></Stack></RC>", "no <Rueckgabe>"),
        (b"<RC><Rueckgabe><Code>0</Code></RC></Rueckgabe>", "no <Rueckgabe>"),
        (b"<RC><Rueckgabe><Text>ok</Text></Rueckgabe></RC>", "return code is not a number"),
        (b"<RC><Rueckgabe><Code>+3</Code></Rueckgabe></RC>", "return code is not a number"),
        (b"<RC><Rueckgabe><Code>3 0</Code></Rueckgabe></RC>", "return code is not a number"),
        (b"<RC><Rueckgabe><Code>0</Code></Rueckgabe><Stack><Code>x</Code></Stack></RC>", "stack entry"),
    ],
    ids=["no block", "no end", "no result", "result outside", "no code", "plus sign", "inner blank", "stack code"],
)
def test_answer_without_readable_verdict(block: bytes, problem: str) -> None:
    with pytest.raises(tolma.VerdictError, match=problem):
        tolma.read_verdict(answer(block))
