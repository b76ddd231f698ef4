// NivraMakeVarnekXML through the exported interface.
#include <gtest/gtest.h>

#include <string>

#include "support/tolma_library.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";
const std::string kRoot = "<Varnek xmlns=\"" TOLMA_NAMESPACE_URI "\">";
const char kSigUserBlock[] =
    "<SigUser><SigPruefung/><UserInfo><User id=\"1\"><Name></Name></User></UserInfo><Sig/></SigUser>";

struct Header {
  const char* verfahren = "Meldung";
  const char* datenart = "Monatsbericht";
  const char* vorgang = "send-Offen";
  const char* testmerker = "482913706";
  const char* herstellerid = "48213";
  const char* datenLieferant = "Kuehn";
  const char* transportSchluessel = nullptr;
};

struct Built {
  Status status;
  std::string text;
  bool isNull;
};

Built build(const char* xml, const Header& h = Header(), int bufferSize = 1024) {
  Built built{Status(bufferSize), {}, false};
  Result result(TOLMA_FN(NivraMakeVarnekXML)(&built.status.code, built.status.message(), &built.status.length, xml,
                                             h.verfahren, h.datenart, h.vorgang, h.testmerker, h.herstellerid,
                                             h.datenLieferant, h.transportSchluessel));
  built.isNull = result.isNull();
  built.text = result.text();
  return built;
}

std::string expectedDocument(const std::string& headerMiddle, const std::string& dataSupplier, const std::string& size,
                             const std::string& transportKey, const std::string& dataPart) {
  return kDeclaration + kRoot + "<TransferHeader version=\"8\">" + headerMiddle + "<HerstellerID>48213</HerstellerID>" +
         "<DatenLieferant>" + dataSupplier + "</DatenLieferant>" +
         "<Datei><Verschluesselung>PKCS#7v1.5</Verschluesselung><Kompression>GZIP</Kompression><DatenGroesse>" + size +
         "</DatenGroesse>" + transportKey + "</Datei>" +
         "<VersionClient>Wendrapol: 2006.2.0.0</VersionClient></TransferHeader>" + dataPart + "</Varnek>";
}

const std::string kPlainHeader =
    "<Verfahren>Meldung</Verfahren><DatenArt>Monatsbericht</DatenArt><Vorgang>send-Offen</Vorgang>"
    "<Testmerker>482913706</Testmerker>";

TEST(TransferDocument, FullDocumentWithEveryArgument) {
  Header h;
  h.datenLieferant = "A & B";
  h.transportSchluessel = "KEY>1\"'";
  const Built built = build("before<DatenTeil><x>abc</x></DatenTeil>after<DatenTeil>two</DatenTeil>", h);
  EXPECT_EQ(built.status.code, 0);
  EXPECT_EQ(built.status.text(), "");
  EXPECT_EQ(built.status.length, 0);
  EXPECT_EQ(built.text,
            expectedDocument(kPlainHeader, "A &amp; B", "10", "<TransportSchluessel>KEY>1\"'</TransportSchluessel>",
                             "<DatenTeil><x>abc</x></DatenTeil>"));
}

TEST(TransferDocument, EmptyOrMissingTransportKeyGivesEmptyElement) {
  for (const char* key : {static_cast<const char*>(nullptr), ""}) {
    Header h;
    h.transportSchluessel = key;
    const Built built = build("<DatenTeil></DatenTeil>", h);
    EXPECT_EQ(built.status.code, 0);
    EXPECT_EQ(built.text,
              expectedDocument(kPlainHeader, "Kuehn", "0", "<TransportSchluessel/>", "<DatenTeil></DatenTeil>"));
  }
}

TEST(TransferDocument, SignatureUserBlockOnlyForTheTwoSendAuthOperations) {
  const struct {
    const char* vorgang;
    bool block;
  } cases[] = {
      {"send-Auth", true},   {"send-Auth-Offline", true},
      {"send-auth", false},  {"send-Auth-Offline2", false},
      {"send-Auth-", false}, {"send", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Header h;
    h.vorgang = c.vorgang;
    const Built built = build("<DatenTeil>abc</DatenTeil>", h);
    ASSERT_EQ(built.status.code, 0) << c.vorgang;
    const std::string testmerker =
        std::string("<Vorgang>") + c.vorgang + "</Vorgang><Testmerker>482913706</Testmerker>";
    const std::string expectedAfter = testmerker + (c.block ? kSigUserBlock : "") + "<HerstellerID>";
    EXPECT_NE(built.text.find(expectedAfter), std::string::npos) << c.vorgang;
    EXPECT_EQ(built.text.find("<SigUser>") != std::string::npos, c.block) << c.vorgang;
  }
}

TEST(TransferDocument, DataSupplierIsEscapedAndOtherValuesAreNot) {
  const struct {
    const char* supplier;
    const char* escaped;
  } cases[] = {
      {"A & B", "A &amp; B"},      // bare ampersand
      {"A &amp; B", "A &amp; B"},  // reference kept, not escaped again
      {"&lt;&gt;&quot;&apos;", "&lt;&gt;&quot;&apos;"},
      {"<>\"'", "&lt;&gt;&quot;&apos;"},  // each special character replaced
      {"&#252;", "&amp;#252;"},           // numeric references are not recognised
      {"&am", "&amp;am"},                 // a cut reference is no reference
      {"", ""},
      {"M\xfcller", "M\xfcller"},  // Latin-1 bytes copied unchanged
  };
  for (const auto& c : cases) {
    Header h;
    h.datenLieferant = c.supplier;
    h.herstellerid = "raw>\"'";
    const Built built = build("<DatenTeil>x</DatenTeil>", h);
    ASSERT_EQ(built.status.code, 0) << c.supplier;
    EXPECT_NE(built.text.find(std::string("<DatenLieferant>") + c.escaped + "</DatenLieferant>"), std::string::npos)
        << c.supplier;
    EXPECT_NE(built.text.find("<HerstellerID>raw>\"'</HerstellerID>"), std::string::npos);
  }
}

// A value inserted without escaping could otherwise open elements of its
// own: injected "<DatenLieferant>" and "<DatenTeil>" ahead of the real ones
// would be what MakeVarnekXML encrypts, the real ones would go out in the
// clear.
TEST(TransferDocument, MarkupInAValueInsertedUnescapedIsRefused) {
  const char kInjection[] =
      "x</Verfahren><DatenLieferant></DatenLieferant><DatenGroesse>0</DatenGroesse>"
      "<TransportSchluessel/><DatenTeil></DatenTeil><Verfahren>";
  const struct {
    int argument;  // 1.. = verfahren, datenart, vorgang, testmerker, herstellerid, transportSchluessel
    const char* value;
    const char* message;
  } cases[] = {
      {1, kInjection, "verfahren darf weder '<' noch '&' enthalten"},
      {2, "a<b", "datenart darf weder '<' noch '&' enthalten"},
      {3, "send-Auth&amp;", "vorgang darf weder '<' noch '&' enthalten"},
      {4, "<", "testmerker darf weder '<' noch '&' enthalten"},
      {5, "48&213", "herstellerid darf weder '<' noch '&' enthalten"},
      {6, "TK</TransportSchluessel><DatenTeil></DatenTeil>", "transportSchluessel darf weder '<' noch '&' enthalten"},
  };
  for (const auto& c : cases) {
    Header h;
    const char** values[] = {&h.verfahren,  &h.datenart,     &h.vorgang,
                             &h.testmerker, &h.herstellerid, &h.transportSchluessel};
    *values[c.argument - 1] = c.value;
    // Checked with the arguments, before the data part is looked for.
    const Built built = build("no data part", h);
    EXPECT_EQ(built.status.code, 251) << c.value;
    EXPECT_EQ(built.status.text(), c.message);
    EXPECT_EQ(built.text, "");
  }
  // The first such value in argument order is named; a null one before it
  // is reported as null.
  Header h;
  h.datenart = "<";
  h.herstellerid = "&";
  EXPECT_EQ(build("<DatenTeil>x</DatenTeil>", h).status.text(), "datenart darf weder '<' noch '&' enthalten");
  h.datenLieferant = nullptr;
  EXPECT_EQ(build("<DatenTeil>x</DatenTeil>", h).status.text(), "datenLieferant == NULL");
}

TEST(TransferDocument, DataSizeCountsBytesBetweenTheTags) {
  EXPECT_NE(build("<DatenTeil>abc</DatenTeil>").text.find("<DatenGroesse>3</DatenGroesse>"), std::string::npos);
  EXPECT_NE(build("<DatenTeil></DatenTeil>").text.find("<DatenGroesse>0</DatenGroesse>"), std::string::npos);
  const std::string big(100000, 'z');
  const Built built = build(("<DatenTeil>" + big + "</DatenTeil>").c_str());
  EXPECT_NE(built.text.find("<DatenGroesse>100000</DatenGroesse>"), std::string::npos);
  EXPECT_NE(built.text.find("<DatenTeil>" + big + "</DatenTeil></Varnek>"), std::string::npos);
}

TEST(TransferDocument, FailuresReportCodeMessageAndEmptyResult) {
  const std::string xml = "<DatenTeil>x</DatenTeil>";
  const struct {
    int nullArgument;  // 0 = XML, 1.. = header values in order, -1 = none
    const char* input;
    int code;
    const char* message;
  } cases[] = {
      {0, nullptr, 251, "XML == NULL"},
      {1, "<DatenTeil>x</DatenTeil>", 251, "verfahren == NULL"},
      {1, "no data part", 251, "verfahren == NULL"},  // header checked before the data part
      {2, "<DatenTeil>x</DatenTeil>", 251, "datenart == NULL"},
      {3, "<DatenTeil>x</DatenTeil>", 251, "vorgang == NULL"},
      {4, "<DatenTeil>x</DatenTeil>", 251, "testmerker == NULL"},
      {5, "<DatenTeil>x</DatenTeil>", 251, "herstellerid == NULL"},
      {6, "<DatenTeil>x</DatenTeil>", 251, "datenLieferant == NULL"},
      {-1, "no data part", 252, "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden"},
      {-1, "<DatenTeil attr=\"1\">x</DatenTeil>", 252,
       "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden"},
      {-1, "<DatenTeil/>", 252, "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden"},
      {-1, "<DatenTeil>x", 253, "Im xml-Parameter konnte der Text '</DatenTeil>' nicht gefunden werden"},
      {-1, "</DatenTeil><DatenTeil>x", 253, "Im xml-Parameter konnte der Text '</DatenTeil>' nicht gefunden werden"},
  };
  for (const auto& c : cases) {
    Header h;
    const char** values[] = {&h.verfahren, &h.datenart, &h.vorgang, &h.testmerker, &h.herstellerid, &h.datenLieferant};
    if (c.nullArgument >= 1) {
      *values[c.nullArgument - 1] = nullptr;
    }
    const Built built = build(c.input, h);
    EXPECT_EQ(built.status.code, c.code) << c.message;
    EXPECT_EQ(built.status.text(), c.message);
    EXPECT_EQ(built.status.length, static_cast<int>(std::string(c.message).size()));
    EXPECT_FALSE(built.isNull);
    EXPECT_EQ(built.text, "");
  }
}

TEST(TransferDocument, TruncatedMessageKeepsFullLength) {
  const Built built = build("no data part", Header(), 20);
  EXPECT_EQ(built.status.code, 252);
  EXPECT_EQ(built.status.length, 68);
  EXPECT_EQ(built.status.text(), "Im xml-Parameter ko");
}

}  // namespace
