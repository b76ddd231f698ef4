"""Reading the service's verdict from an answer.

The verdict is the first ``<RC>`` ... ``</RC>`` block of the answer: its
``<Rueckgabe>`` holds the result's ``<Code>`` and ``<Text>``, and each
``<Stack>`` entry behind it one finding with a ``<Code>`` and ``<Text>`` of its
own. A code has blanks around it dropped and must be an integer; a text has
the five predefined XML entities resolved and is ISO-8859-15. An element
may also be written empty (``<Text/>``). Elements are found by plain
substring search, as the library finds them.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import List, NamedTuple, Optional, Tuple, Union

from ._encoding import DOCUMENT_ENCODING, Document, document
from .errors import VerdictError

__all__ = ["Answer", "StackEntry", "Verdict", "read_verdict"]

_INTEGER = re.compile(rb"-?[0-9]+")
_ENTITY = re.compile(rb"&(amp|lt|gt|quot|apos);")
_ENTITIES = {b"amp": b"&", b"lt": b"<", b"gt": b">", b"quot": b'"', b"apos": b"'"}
_BLANKS = b" \t\r\n"


class StackEntry(NamedTuple):
    """One finding behind the verdict: its code and its text."""

    code: int
    text: str


@dataclass(frozen=True)
class Verdict:
    """The service's verdict on a filing.

    Attributes:
        code: the result's code; 0 means the filing was accepted.
        text: the result's text (German).
        stack: the findings behind it, in the order of the answer.
    """

    code: int
    text: str
    stack: List[StackEntry] = field(default_factory=list)

    @property
    def accepted(self) -> bool:
        """True when the service accepted the filing (code 0)."""
        return self.code == 0


class Answer:
    """The service's answer to a filing, as the transfer returned it.

    Attributes:
        document: the answer document (bytes, ISO-8859-15), its data part
            decrypted.
    """

    __slots__ = ("document",)

    def __init__(self, document: bytes) -> None:
        self.document = document

    @property
    def verdict(self) -> Verdict:
        """The verdict in the answer; raises VerdictError when it has none."""
        return read_verdict(self.document)

    def __bytes__(self) -> bytes:
        return self.document

    def __repr__(self) -> str:
        # The document holds the filing's data in the clear: not shown.
        return f"<tolma.Answer of {len(self.document)} bytes>"


def read_verdict(answer: Union[Answer, Document]) -> Verdict:
    """Reads the verdict of an answer (an Answer, or the document as bytes).

    Raises VerdictError when the answer has no return-code block, the block
    has no ``<Rueckgabe>``, or a code in it is not an integer.
    """
    answer = answer_document(answer)
    block_start = answer.find(b"<RC>")
    block_end = answer.find(b"</RC>", block_start) if block_start >= 0 else -1
    if block_end < 0:
        raise VerdictError("the answer has no return-code block <RC>")
    result = _element(answer, block_start, block_end, b"Rueckgabe")
    if result is None:
        raise VerdictError("the answer's return-code block has no <Rueckgabe>")
    content, next_at = result
    code, text = _entry(content, "return code")
    stack = []
    entry = _element(answer, next_at, block_end, b"Stack")
    while entry is not None:
        content, next_at = entry
        stack.append(StackEntry(*_entry(content, "stack entry's code")))
        entry = _element(answer, next_at, block_end, b"Stack")
    return Verdict(code, text, stack)


def _element(text: bytes, start: int, end: int, name: bytes) -> Optional[Tuple[bytes, int]]:
    """The content of the first <name>...</name> or <name/> in
    text[start:end], and where the element ends."""
    opening = b"<" + name + b">"
    closing = b"</" + name + b">"
    empty = b"<" + name + b"/>"
    open_at = text.find(opening, start, end)
    empty_at = text.find(empty, start, end)
    if empty_at >= 0 and (open_at < 0 or empty_at < open_at):
        return b"", empty_at + len(empty)
    if open_at < 0:
        return None
    content_at = open_at + len(opening)
    close_at = text.find(closing, content_at, end)
    if close_at < 0:
        return None
    return text[content_at:close_at], close_at + len(closing)


def _entry(element: bytes, what: str) -> Tuple[int, str]:
    code_element = _element(element, 0, len(element), b"Code")
    code = code_element[0].strip(_BLANKS) if code_element is not None else b""
    if not _INTEGER.fullmatch(code):
        raise VerdictError(f"the answer's {what} is not a number")
    text_element = _element(element, 0, len(element), b"Text")
    text = _ENTITY.sub(lambda m: _ENTITIES[m.group(1)], text_element[0]) if text_element is not None else b""
    return int(code), text.decode(DOCUMENT_ENCODING)


def answer_document(answer: Union[Answer, Document]) -> bytes:
    """The document of an Answer, or the given document itself."""
    return answer.document if isinstance(answer, Answer) else document("answer", answer)
