#include "answers.h"

#include <stdexcept>

#include "service_crypto.h"

const unsigned char kAnswerSessionKey[24] = {0x7c, 0x12, 0xe9, 0x45, 0xa0, 0x3b, 0xd6, 0x68, 0x1f, 0x84, 0xc3, 0x5a,
                                             0x26, 0xfb, 0x90, 0x0d, 0xb7, 0x41, 0x6e, 0x39, 0xd2, 0x85, 0x07, 0xac};

namespace {

// The header of an accepted filing's answer, its encrypted parts shortened
// to a line each: what the answer reading copies unchanged.
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek xmlns=\"http://www.varnek.de/2002/XMLSchema\">"
    "<TransferHeader version=\"8\"><Verfahren>Meldung</Verfahren><DatenArt>Monatsbericht</DatenArt>"
    "<Vorgang>send-Auth</Vorgang><Testmerker>482913706</Testmerker><SigUser><SigPruefung/><UserInfo>"
    "<User id=\"1\"><Name></Name></User></UserInfo><Sig/></SigUser><HerstellerID>48213</HerstellerID>"
    "<DatenLieferant>MIIBzwYJKoZIhvcNAQcDoIIBwDCCAbwCAQAxggFtMIIBaQIBADBRMEQxCzAJBgNVBAYT\n"
    "AkRFMRMwEQYDVQQKDApTdGFuZC1pbiBDQTEgMB4GA1UEAwwXU3RhbmQtaW4gcmVj</DatenLieferant>"
    "<Datei><Verschluesselung>PKCS#7v1.5</Verschluesselung><Kompression>GZIP</Kompression>"
    "<DatenGroesse>5830</DatenGroesse><TransportSchluessel/></Datei>"
    "<RC><Rueckgabe><Code>0</Code><Text>Die Daten wurden angenommen</Text></Rueckgabe>"
    "<Stack><Code>0</Code><Text></Text></Stack></RC></TransferHeader><DatenTeil>";
const char kTail[] = "</DatenTeil></Varnek>";

}  // namespace

std::string answerDocument(const std::string& text, const unsigned char* sessionKey, std::size_t keyLength) {
  const std::string sealed = sealAnswerPart(text, std::string(reinterpret_cast<const char*>(sessionKey), keyLength));
  if (sealed.empty()) {
    throw std::runtime_error("the answer's data part cannot be sealed");
  }
  return kHead + sealed + kTail;
}
