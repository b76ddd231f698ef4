#!/usr/bin/env python3
"""Files a small monthly report with the clearing service at HOST:PORT through
the tolma binding and prints the service's verdict.

    file_filing.py HOST PORT

The binding (the package tolma) is installed or on PYTHONPATH; it finds the
library through the environment variable TOLMA_LIBRARY, or as libtolma.so.1
(tolma.dll on Windows) by the platform's search. Exit code: 0 when the
service accepted the filing (verdict 0), 1 when a call failed or the verdict
is another, 2 on wrong usage.
"""
import sys

import tolma

DATA = (
    b'<Anmeldung><DatenTeil><Monatsbericht version="3" zeitraum="2026-11">'
    b'<Position nr="1"><Bemessung>48213.00</Bemessung><Betrag>9160.47</Betrag></Position>'
    b"</Monatsbericht></DatenTeil></Anmeldung>"
)


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} HOST PORT", file=sys.stderr)
        return 2
    try:
        tolma.init(target_ip=argv[1], target_port=argv[2], target_file="/Varnek2/EMS")
        document = tolma.build(DATA, verfahren="Meldung", datenart="Monatsbericht", vorgang="send-Auth",
                               testmerker="482913706", herstellerid="48213",
                               datenlieferant="Gebrüder Kühn & Söhne OHG")
        sending, key = tolma.seal(document)
        with key:
            answer = tolma.transfer(tolma.sign_user(sending, key), key)
        verdict = answer.verdict
    except (tolma.TolmaError, ValueError, OSError) as error:
        print(error, file=sys.stderr)
        return 1
    print(f"verdict: {verdict.code}")
    return 0 if verdict.accepted else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
