// MakeVarnekXML: the sending document, its encrypted parts as the recipient
// opens them, marker errors, the session key and the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "send/sending.h"
#include "support/document_text.h"
#include "support/files.h"
#include "support/openssl_peer.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";

// Opens one part the way the recipient would and compares both the plain text and the session key
// found inside with what the call handed out. The layers are checked separately, so a failure
// shows which one did not open.
void expectOpensTo(const std::string& part, const std::string& content, const std::string& key) {
  const OpenedPart opened = openPart(part);
  EXPECT_TRUE(opened.cmsDecrypted);
  EXPECT_TRUE(opened.smimeDecrypted);
  EXPECT_TRUE(opened.gunzipped);
  EXPECT_EQ(opened.text, content);
  EXPECT_EQ(opened.sessionKey, key);
}

const char kData[] = "<Anmeldung>\n  <Name>M\374ller</Name>\n  <Betrag>17,50</Betrag>\n</Anmeldung>";

TEST(SendDocument, EveryPartOpensToTheElementContentAndTheRestIsUnchanged) {
  const std::string transfer = transferDocument((std::string("<DatenTeil>") + kData + "</DatenTeil>").c_str(),
                                                "send-Offen", "M\374ller & S\366hne", "MIIBtransport+key==");
  const Sending sending = makeSending(transfer.c_str());
  ASSERT_EQ(sending.status.code, 0) << sending.status.text();
  EXPECT_EQ(sending.status.text(), "");
  ASSERT_EQ(sending.keyLength, 24);

  const std::string supplier = elementContent(sending.text, "DatenLieferant");
  const std::string transportKey = elementContent(sending.text, "TransportSchluessel");
  const std::string dataPart = elementContent(sending.text, "DatenTeil");
  expectOpensTo(supplier, "M\374ller &amp; S\366hne", sending.key);
  expectOpensTo(transportKey, "MIIBtransport+key==", sending.key);
  expectOpensTo(dataPart, kData, sending.key);
  EXPECT_EQ(elementContent(sending.text, "DatenGroesse"), std::to_string(dataPart.size()));
  EXPECT_NE(dataPart.find('\n'), std::string::npos);

  // Put the old contents back: the rest of the document is what it was.
  std::string restored = withContent(sending.text, "DatenLieferant", elementContent(transfer, "DatenLieferant"));
  restored = withContent(restored, "TransportSchluessel", "MIIBtransport+key==");
  restored = withContent(restored, "DatenTeil", kData);
  restored = withContent(restored, "DatenGroesse", elementContent(transfer, "DatenGroesse"));
  EXPECT_EQ(restored, transfer);
}

TEST(SendDocument, EmptyElementsStillReceiveEncryptedParts) {
  const Sending sending = makeSending(
      "<DatenLieferant></DatenLieferant><DatenGroesse>99</DatenGroesse><TransportSchluessel/>"
      "<DatenTeil></DatenTeil>");
  ASSERT_EQ(sending.status.code, 0);
  expectOpensTo(elementContent(sending.text, "DatenLieferant"), "", sending.key);
  expectOpensTo(elementContent(sending.text, "DatenTeil"), "", sending.key);
}

// A transport key is encrypted only if it has content. Self-closing and empty elements stay as
// written, and a start tag with attributes keeps them in front of the encrypted content.
TEST(SendDocument, TransportKeyTags) {
  const struct {
    const char* element;  // as it stands in the document
    const char* before;   // what stays in front of an encrypted content
    const char* content;  // "" when nothing is encrypted
    const char* after;
  } cases[] = {
      {"<TransportSchluessel/>", "<TransportSchluessel/>", "", ""},
      {"<TransportSchluessel typ=\"rsa\"/>", "<TransportSchluessel typ=\"rsa\"/>", "", ""},
      {"<TransportSchluessel></TransportSchluessel>", "<TransportSchluessel></TransportSchluessel>", "", ""},
      {"<TransportSchluessel typ=\"rsa\" id='7'>KEY</TransportSchluessel>", "<TransportSchluessel typ=\"rsa\" id='7'>",
       "KEY", "</TransportSchluessel>"},
  };
  for (const auto& c : cases) {
    // The neighbours stay the same in each case, so the text right behind the element is known to
    // be <DatenTeil>.
    const std::string document = std::string("<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse>") +
                                 c.element + "<DatenTeil>D</DatenTeil>";
    const Sending sending = makeSending(document.c_str());
    ASSERT_EQ(sending.status.code, 0) << c.element;
    const size_t tag = sending.text.find(c.before);
    ASSERT_NE(tag, std::string::npos) << c.element;
    // begin is the first character behind the part that must survive: the whole element when it is
    // empty, or just its start tag when it holds "KEY".
    const size_t begin = tag + std::string(c.before).size();
    if (std::string(c.content).empty()) {
      // 11 is the length of "<DatenTeil>". Finding it at once shows that nothing was inserted
      // behind the empty element.
      EXPECT_EQ(sending.text.compare(begin, 11, "<DatenTeil>"), 0) << c.element;
    } else {
      const size_t end = sending.text.find(c.after, begin);
      ASSERT_NE(end, std::string::npos);
      expectOpensTo(sending.text.substr(begin, end - begin), c.content, sending.key);
    }
  }
}

TEST(SendDocument, DeclarationOnlyWhereTheDocumentDoesNotBeginWithOne) {
  const std::string body =
      "<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel/>"
      "<DatenTeil>D</DatenTeil>";
  const struct {
    std::string prefix;
    bool declared;
  } cases[] = {{"", true},
               {"<?xml version=\"1.0\"?>", false},
               {" <?xml version=\"1.0\"?>", true},
               {"<?XML version=\"1.0\"?>", true}};
  for (const auto& c : cases) {
    const Sending sending = makeSending((c.prefix + body).c_str());
    ASSERT_EQ(sending.status.code, 0);
    const std::string expectedStart = (c.declared ? kDeclaration : "") + c.prefix + "<DatenLieferant>";
    EXPECT_EQ(sending.text.compare(0, expectedStart.size(), expectedStart), 0) << c.prefix;
  }
}

TEST(SendDocument, MissingOrMisplacedMarkers) {
  const struct {
    const char* document;
    int code;
    const char* marker;  // named in the message
  } cases[] = {
      {"<DatenGroesse>0</DatenGroesse><TransportSchluessel/><DatenTeil></DatenTeil>", 255, "<DatenLieferant>"},
      {"<DatenLieferant>L<DatenGroesse>0</DatenGroesse><TransportSchluessel/><DatenTeil></DatenTeil>", 256,
       "</DatenLieferant>"},
      // The data size before the data supplier is not found behind it.
      {"<DatenGroesse>0</DatenGroesse><DatenLieferant>L</DatenLieferant><TransportSchluessel/>"
       "<DatenTeil></DatenTeil>",
       259, "<DatenGroesse>"},
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0<TransportSchluessel/><DatenTeil></DatenTeil>", 260,
       "</DatenGroesse>"},
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><DatenTeil></DatenTeil>", 257,
       "<TransportSchluessel>"},
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel>K"
       "<DatenTeil></DatenTeil>",
       258, "</TransportSchluessel>"},
      // A start tag without its ">" reaches the end of the text.
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel", 258,
       "</TransportSchluessel>"},
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel/>", 252, "<DatenTeil>"},
      {"<DatenTeil></DatenTeil><DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse>"
       "<TransportSchluessel/>",
       252, "<DatenTeil>"},
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel/><DatenTeil>", 253,
       "</DatenTeil>"},
  };
  for (const auto& c : cases) {
    const Sending sending = makeSending(c.document);
    EXPECT_EQ(sending.status.code, c.code) << c.document;
    EXPECT_EQ(sending.status.text(),
              std::string("Im xml-Parameter konnte der Text '") + c.marker + "' nicht gefunden werden")
        << c.document;
    EXPECT_EQ(sending.text, "") << c.document;
    // The key is handed out before the document is looked at.
    EXPECT_EQ(sending.keyLength, 24) << c.document;
  }
}

// Markers of a confidential element where the content behind them would go
// out in the clear: the call fails rather than send it.
TEST(SendDocument, MarkersThatWouldLeaveContentInTheClearAreRefused) {
  const std::string header = "<DatenGroesse>0</DatenGroesse><TransportSchluessel/>";
  const struct {
    std::string document;
    const char* marker;  // named in the message
  } cases[] = {
      // Elements injected into a header value ahead of the real ones.
      {"<Verfahren><DatenLieferant></DatenLieferant>" + header +
           "<DatenTeil></DatenTeil></Verfahren>"
           "<DatenLieferant>L</DatenLieferant>" +
           header + "<DatenTeil>secret</DatenTeil>",
       "<DatenLieferant>"},
      // A data part holding its own end tag, a second data part.
      {"<DatenLieferant>L</DatenLieferant>" + header + "<DatenTeil>a</DatenTeil>secret</DatenTeil>", "</DatenTeil>"},
      {"<DatenLieferant>L</DatenLieferant>" + header + "<DatenTeil>a</DatenTeil><DatenTeil>b</DatenTeil>",
       "<DatenTeil>"},
      {"<DatenLieferant>L</DatenLieferant>secret</DatenLieferant>" + header + "<DatenTeil>a</DatenTeil>",
       "</DatenLieferant>"},
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel>K</TransportSchluessel>"
       "rest</TransportSchluessel><DatenTeil>a</DatenTeil>",
       "</TransportSchluessel>"},
      {"<DatenLieferant>L</DatenLieferant>" + header + "</TransportSchluessel><DatenTeil>a</DatenTeil>",
       "</TransportSchluessel>"},
      {"<DatenLieferant>L</DatenLieferant>" + header + "<DatenTeil>a</DatenTeil><TransportSchluessel>K",
       "<TransportSchluessel>"},
      // In the attributes of a start tag, which stay in the clear.
      {"<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse>"
       "<TransportSchluessel a='<TransportSchluessel'/><DatenTeil>a</DatenTeil>",
       "<TransportSchluessel>"},
  };
  for (const auto& c : cases) {
    const Sending sending = makeSending(c.document.c_str());
    EXPECT_EQ(sending.status.code, 251) << c.document;
    EXPECT_EQ(sending.status.text(), std::string("Im xml-Parameter steht der Text '") + c.marker +
                                         "' an einer Stelle, die unverschl\374sselt bliebe")
        << c.document;
    EXPECT_EQ(sending.text, "") << c.document;
    EXPECT_EQ(sending.keyLength, 24) << c.document;
  }
  // Markers inside an encrypted content are encrypted with it.
  const Sending nested = makeSending(
      ("<DatenLieferant>L<DatenTeil></DatenLieferant>" + header + "<DatenTeil><DatenTeil>x</DatenTeil>").c_str());
  ASSERT_EQ(nested.status.code, 0) << nested.status.text();
  expectOpensTo(elementContent(nested.text, "DatenTeil"), "<DatenTeil>x", nested.key);
}

TEST(SendDocument, TwoCallsGiveDifferentKeysAndTexts) {
  const std::string transfer = transferDocument("<DatenTeil>abc</DatenTeil>", "send-Offen", "L", nullptr);
  const Sending first = makeSending(transfer.c_str());
  const Sending second = makeSending(transfer.c_str());
  ASSERT_EQ(first.status.code, 0);
  ASSERT_EQ(second.status.code, 0);
  EXPECT_NE(first.key, second.key);
  EXPECT_NE(first.text, second.text);
  expectOpensTo(elementContent(second.text, "DatenTeil"), "abc", second.key);
}

// The function is called directly because makeSending always supplies a key buffer and a length.
TEST(SendDocument, NullArgumentsFailWith251) {
  Status status;
  unsigned char key[24];
  int keyLength = 0;
  const auto make = TOLMA_FN(MakeVarnekXML);
  {
    // The length is 24 even though the document is null, because the key is made before the
    // document is checked.
    Result result(make(&status.code, status.message(), &status.length, nullptr, key, &keyLength));
    EXPECT_EQ(status.code, 251);
    EXPECT_EQ(status.text(), "XML == NULL");
    EXPECT_EQ(result.text(), "");
    EXPECT_EQ(keyLength, 24);
  }
  {
    // A fresh status keeps the code and message of the block above from passing for this call's
    // result. The document has no <DatenLieferant> and would end in 255 if it were searched, so
    // 251 shows that the arguments are checked first.
    Status other;
    Result result(make(&other.code, other.message(), &other.length, "<DatenTeil/>", nullptr, &keyLength));
    EXPECT_EQ(other.code, 251);
    EXPECT_EQ(other.text(), "key == NULL");
    EXPECT_EQ(result.text(), "");
  }
  {
    Status other;
    Result result(make(&other.code, other.message(), &other.length, "<DatenTeil/>", key, nullptr));
    EXPECT_EQ(other.code, 251);
    EXPECT_EQ(other.text(), "keylen == NULL");
    EXPECT_EQ(result.text(), "");
  }
}

TEST(SendDocument, TraceOfASuccessfulCall) {
  TempDir dir;
  traceInto(dir.file("trace.txt"));
  const Sending sending = makeSending(
      "<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel/>"
      "<DatenTeil>D</DatenTeil>");
  ASSERT_EQ(sending.status.code, 0);
  const std::vector<std::string> lines = traceLines(dir.file("trace.txt"));
  EXPECT_TRUE(appearInOrder(lines, {"Aufruf: MakeVarnekXML", "Beginn: MakeVarnekXML", "Aufruf: NivraMakeSendXML",
                                    "Return von NivraMakeSendXML"}))
      << readFile(dir.file("trace.txt"));
  // The whole result follows at level 9; it holds line feeds of its own.
  size_t returned = 0;
  // Finds the index of the return line, because appearInOrder tells only whether lines occur, not
  // where.
  while (returned < lines.size() && lines[returned] != "Return von NivraMakeSendXML") {
    ++returned;
  }
  // Guards the access to the line behind it. If the return line is missing, returned equals the
  // size and the test stops here.
  ASSERT_LT(returned + 1, lines.size());
  // Only the start can be compared, since the encrypted contents differ from run to run. rfind
  // with position 0 tests for a prefix.
  EXPECT_EQ(lines[returned + 1].rfind(kDeclaration + "<DatenLieferant>", 0), 0u);
  EXPECT_TRUE(appearInOrder(lines, {"Return von NivraMakeSendXML", "Ende: MakeVarnekXML - kein Fehler"}));
}

TEST(SendDocument, TraceOfAMissingMarker) {
  TempDir dir;
  traceInto(dir.file("trace.txt"));
  const Sending sending = makeSending("<DatenTeil></DatenTeil>");
  ASSERT_EQ(sending.status.code, 255);
  const std::vector<std::string> lines = traceLines(dir.file("trace.txt"));
  EXPECT_TRUE(appearInOrder(lines, {"Aufruf: MakeVarnekXML", "Beginn: MakeVarnekXML", "Aufruf: NivraMakeSendXML",
                                    "Fehler 255 erzeugt.",
                                    "R\374ckgabe Fehlerwert 255 : Im xml-Parameter konnte der Text "
                                    "'<DatenLieferant>' nicht gefunden werden",
                                    "Ende: MakeVarnekXML - Fehler!"}))
      << readFile(dir.file("trace.txt"));
  for (const std::string& line : lines) {
    EXPECT_NE(line, "Return von NivraMakeSendXML");
  }
}

TEST(SendDocument, NoKeyNoSending) {
  TempDir dir;
  traceInto(dir.file("trace.txt"));
  const FailingRandomGenerator failing(0);
  const Sending sending = makeSending(
      "<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel/>"
      "<DatenTeil>D</DatenTeil>");
  EXPECT_EQ(sending.status.code, 291);
  EXPECT_EQ(sending.status.text(), "Unbenannter Fehler");
  EXPECT_EQ(sending.text, "");
  const std::vector<std::string> lines = traceLines(dir.file("trace.txt"));
  EXPECT_TRUE(
      appearInOrder(lines, {"Aufruf: MakeVarnekXML", "Error generating Sessionkey", "Ende: MakeVarnekXML - Fehler!"}))
      << readFile(dir.file("trace.txt"));
  for (const std::string& line : lines) {
    EXPECT_NE(line, "Beginn: MakeVarnekXML");
  }
}

TEST(SendDocument, PartThatCannotBeEncryptedFailsTheCall) {
  TempDir dir;
  traceInto(dir.file("trace.txt"));
  const FailingRandomGenerator failing(1);  // the session key, then nothing more
  const Sending sending = makeSending(
      "<DatenLieferant>L</DatenLieferant><DatenGroesse>0</DatenGroesse><TransportSchluessel/>"
      "<DatenTeil>D</DatenTeil>");
  // A length of 24 shows that the key step succeeded with the single good call, so the error comes
  // from encrypting a part.
  EXPECT_EQ(sending.keyLength, 24);
  EXPECT_EQ(sending.status.code, 291);
  EXPECT_EQ(sending.status.text(), "Unbenannter Fehler");
  EXPECT_EQ(sending.text, "");
  // Code and message equal those of a missing session key; only the trace tells the two apart, by
  // its "Beginn" line and "Error encoding data".
  EXPECT_TRUE(appearInOrder(traceLines(dir.file("trace.txt")),
                            {"Beginn: MakeVarnekXML", "Error encoding data", "Ende: MakeVarnekXML - Fehler!"}))
      << readFile(dir.file("trace.txt"));
}

}  // namespace
