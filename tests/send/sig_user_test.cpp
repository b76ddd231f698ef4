// EncodeSigUser, alone and on a sending document, with the openssl
// command-line tool as the recipient.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "send/sending.h"
#include "support/document_text.h"
#include "support/files.h"
#include "support/openssl_peer.h"

namespace {

// 24 bytes, the length EncodeSigUser insists on; see FailuresReturnNull.
const std::string kKey(24, '\x11');

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. The session key is
// compared too, which shows that the part was encrypted under the caller's key and not under one
// of its own.
std::string decrypted(const std::string& part, const std::string& key) {
  const OpenedPart opened = openPart(part);
  EXPECT_TRUE(opened.cmsDecrypted);
  EXPECT_TRUE(opened.gunzipped);
  EXPECT_EQ(opened.sessionKey, key);
  return opened.text;
}

// Follows one filing through all three calls: the transfer document is built, turned into a
// sending document with its key, and its block is then encrypted with that same key. Each
// encrypted part is finally opened and compared with the plain input.
TEST(SigUser, FilingFromTransferToSendingDocumentOpensWhole) {
  const char data[] = "<Meldung>\n<Wert>1</Wert>\n</Meldung>";
  // The temporary string lives until the end of the full expression, so the pointer stays valid
  // during the call.
  const std::string transfer =
      transferDocument((std::string("<DatenTeil>") + data + "</DatenTeil>").c_str(), "send-Auth", "Lieferant", "TK==");
  const std::string block = between(transfer, "<SigUser>", "</SigUser>");
  // between() also returns an empty string when the markers are absent, so without this check the
  // comparison below could pass on two missing blocks.
  ASSERT_FALSE(block.empty());
  const Sending sending = makeSending(transfer.c_str());
  ASSERT_EQ(sending.status.code, 0);
  // MakeVarnekXML leaves the signature-user block to EncodeSigUser.
  EXPECT_EQ(between(sending.text, "<SigUser>", "</SigUser>"), block);

  const SigUserResult signedUser = encodeSigUser(sending.text.c_str(), sending.key);
  ASSERT_EQ(signedUser.status.code, 0);
  ASSERT_FALSE(signedUser.isNull);
  const std::string encryptedBlock = between(signedUser.text, "<SigUser>", "</SigUser>");
  EXPECT_EQ(decrypted(encryptedBlock, sending.key), block);
  EXPECT_EQ(decrypted(between(signedUser.text, "<DatenLieferant>", "</DatenLieferant>"), sending.key), "Lieferant");
  EXPECT_EQ(decrypted(between(signedUser.text, "<TransportSchluessel>", "</TransportSchluessel>"), sending.key),
            "TK==");
  EXPECT_EQ(decrypted(between(signedUser.text, "<DatenTeil>", "</DatenTeil>"), sending.key), data);

  // Apart from the block, the sending document is untouched.
  std::string restored = signedUser.text;
  // Putting the plain block back in place of the encrypted one must give the earlier document byte
  // for byte, so a change anywhere else shows up.
  restored.replace(restored.find(encryptedBlock), encryptedBlock.size(), block);
  EXPECT_EQ(restored, sending.text);
}

// None of these has an opening marker followed by a closing one. "<SigUser/>" does not count as an
// opening marker, and the reversed pair has its markers in the wrong order. The empty document
// must come back as an empty text that is not null.
TEST(SigUser, DocumentWithoutABlockComesBackUnchanged) {
  for (const char* document :
       {"<a>no block</a>", "<SigUser>never closed", "<SigUser/><x></SigUser>", "</SigUser>before<SigUser>", ""}) {
    const SigUserResult result = encodeSigUser(document, kKey);
    EXPECT_EQ(result.status.code, 0) << document;
    EXPECT_EQ(result.status.text(), "") << document;
    ASSERT_FALSE(result.isNull) << document;
    EXPECT_EQ(result.text, document);
  }
}

// An empty block differs from an absent one: it still yields a non-empty encrypted part, which
// opens to an empty text.
TEST(SigUser, EmptyBlockIsEncrypted) {
  const SigUserResult result = encodeSigUser("<h><SigUser></SigUser></h>", kKey);
  ASSERT_EQ(result.status.code, 0);
  const std::string part = between(result.text, "<h><SigUser>", "</SigUser>");
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(decrypted(part, kKey), "");
  EXPECT_EQ(result.text, "<h><SigUser>" + part + "</SigUser></h>");
}

// A block whose markers stand a second time would leave the content of the
// other block in the clear.
TEST(SigUser, SecondMarkersAreRefused) {
  // Here `marker` is the text the error message must name: the opening marker where a second block
  // begins, the closing one where only the end is repeated.
  const struct {
    const char* document;
    const char* marker;
  } cases[] = {
      {"<h><SigUser></SigUser><SigUser>second</SigUser></h>", "<SigUser>"},
      {"<h><SigUser>a</SigUser>rest</SigUser></h>", "</SigUser>"},
      // A block injected ahead of the real one.
      {"<Verfahren><SigUser></SigUser></Verfahren><SigUser><Name>N</Name></SigUser>", "<SigUser>"},
  };
  for (const auto& c : cases) {
    const SigUserResult result = encodeSigUser(c.document, kKey);
    EXPECT_TRUE(result.isNull) << c.document;
    EXPECT_EQ(result.status.code, 251) << c.document;
    // The message is compared in ISO-8859-1, where the umlaut is the single byte 0xFC, octal 374.
    // Written directly in a UTF-8 source it would be two bytes and the comparison would fail.
    EXPECT_EQ(result.status.text(), std::string("Im xml-Parameter steht der Text '") + c.marker +
                                        "' an einer Stelle, die unverschl\374sselt bliebe")
        << c.document;
  }
}

TEST(SigUser, FailuresReturnNull) {
  // Calls the library directly because encodeSigUser takes the key as a string and passes the
  // address of its own length, so it cannot hand over a null for either.
  const auto encode = TOLMA_FN(EncodeSigUser);
  const unsigned char* key = reinterpret_cast<const unsigned char*>(kKey.data());
  const int length24 = 24;
  // Only the stated length is short; the key it goes with still has 24 bytes.
  const int length16 = 16;
  // Each row spoils one argument and leaves the others usable, so the expected code and message
  // belong to that argument alone. A null document gives the general code 291, the key faults give
  // 251 with a specific text.
  const struct {
    const char* name;
    const char* xml;
    const unsigned char* key;
    const int* keyLength;
    int code;
    const char* message;
  } cases[] = {
      {"no document", nullptr, key, &length24, 291, "Unbenannter Fehler"},
      {"no key", "<SigUser>x</SigUser>", nullptr, &length24, 251, "key == NULL"},
      {"no key length", "<SigUser>x</SigUser>", key, nullptr, 251, "keylen == NULL"},
      {"short key length", "<SigUser>x</SigUser>", key, &length16, 251, "keylen != 24"},
  };
  for (const auto& c : cases) {
    Status status;
    Result result(encode(&status.code, status.message(), &status.length, c.xml, c.key, c.keyLength));
    EXPECT_TRUE(result.isNull()) << c.name;
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.text(), c.message) << c.name;
  }
}

TEST(SigUser, TraceLines) {
  TempDir dir;
  traceInto(dir.file("trace.txt"));
  ASSERT_EQ(encodeSigUser("<SigUser>x</SigUser>", kKey).status.code, 0);
  ASSERT_EQ(encodeSigUser(nullptr, kKey).status.code, 291);
  const std::vector<std::string> lines = traceLines(dir.file("trace.txt"));
  // The opening entry is wanted twice, so both calls must have written their own pair.
  EXPECT_TRUE(appearInOrder(lines, {"Beginn: EncodeSigUser", "Ende: EncodeSigUser - kein Fehler",
                                    "Beginn: EncodeSigUser", "Ende: EncodeSigUser - Fehler!"}))
      << readFile(dir.file("trace.txt"));
  // A null document takes the catch-all: no exception lines, no result block.
  ASSERT_GE(lines.size(), 2u);
  // Compares the last two entries as neighbours, which appearInOrder would not do: an extra line
  // between them, or after them, fails here.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"Beginn: EncodeSigUser", "Ende: EncodeSigUser - Fehler!"}))
      << readFile(dir.file("trace.txt"));
}

TEST(SigUser, BlockThatCannotBeEncryptedFailsTheCall) {
  // Needs a name: an unnamed temporary would be destroyed, and OpenSSL's generator restored,
  // before the call below. With 0 good calls the first request for random bytes already fails.
  const FailingRandomGenerator failing(0);
  // TraceLines encodes the same document with the same key successfully, so the failure here comes
  // from the generator.
  const SigUserResult result = encodeSigUser("<SigUser>x</SigUser>", kKey);
  EXPECT_TRUE(result.isNull);
  EXPECT_EQ(result.status.code, 291);
  EXPECT_EQ(result.status.text(), "Unbenannter Fehler");
}

}  // namespace
