// No block that the library gives back holds a secret: not through a filing
// through an authenticating proxy, not after NivraInit replaced and emptied
// the proxy credentials, not after MakeTransportKey or the decoding with its
// key. The freed-block recorder keeps a copy of every block that the
// library's own code frees (its free, realloc, operator delete, and its
// CRYPTO_free and curl_free of blocks that OpenSSL and libcurl made for it);
// the copies are searched for pieces of the secrets. Blocks that libcurl and
// OpenSSL free of their own are theirs. The private-key text handed to the
// application goes back through FreeMemory after the recording: that block
// is the application's, and FreeMemory does not wipe it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "alloc_failure/code_ranges.h"
#include "freed_blocks/freed_block_recorder.h"
#include "recording_proxy/proxy_accounts.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/preloaded_library.h"
#include "support/recording_proxy_runner.h"
#include "support/tolma_library.h"
#include "transfer/clearing_service_runner.h"
#include "transfer/filing.h"

namespace {

// The recorder's functions, found in the preloaded library.
template <typename Function>
Function recorderFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}
#define RECORDER(name) recorderFunction<decltype(&::name)>(#name)

// Records the library's freed blocks while it lives.
class FreedBlocks {
 public:
  FreedBlocks() {
    const CodeRange library = segmentHolding(tolmaSymbol("NivraInit"));
    EXPECT_TRUE(library.found());
    RECORDER(freedBlockRecorderStart)
    (reinterpret_cast<const void*>(library.begin), reinterpret_cast<const void*>(library.end));
  }
  FreedBlocks(const FreedBlocks&) = delete;
  FreedBlocks& operator=(const FreedBlocks&) = delete;
  ~FreedBlocks() { RECORDER(freedBlockRecorderStop)(); }

  // Where the kept blocks that hold a piece of `secret` (16 bytes of it,
  // from any fourth byte on) were given back, as offsets into the library;
  // empty when none does. A piece survives where the whole was cut short
  // or its first byte overwritten. Pieces that `known` holds as well are
  // public (a private key's text and DER hold the modulus, which the
  // certificate holds too) and are not looked for.
  static std::vector<std::string> holding(const std::string& secret, const std::string& known = "") {
    constexpr size_t kPiece = 16;
    std::vector<std::string> pieces;
    for (size_t at = 0; at + kPiece <= secret.size(); at += 4) {
      const std::string piece = secret.substr(at, kPiece);
      if (known.find(piece) == std::string::npos) {
        pieces.push_back(piece);
      }
    }
    EXPECT_FALSE(pieces.empty());
    std::vector<std::string> found;
    const size_t count = RECORDER(freedBlockCount)();
    for (size_t i = 0; i < count; ++i) {
      size_t size = 0;
      const void* caller = nullptr;
      const unsigned char* bytes = RECORDER(freedBlockBytes)(i, &size, &caller);
      const std::string block(reinterpret_cast<const char*>(bytes), size);
      for (const std::string& piece : pieces) {
        if (block.find(piece) != std::string::npos) {
          found.push_back(placeOf(caller));
          break;
        }
      }
    }
    return found;
  }

 private:
  static std::string placeOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
      return "?";
    }
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%zx",
                  static_cast<size_t>(static_cast<const char*>(address) - static_cast<const char*>(info.dli_fbase)));
    return std::string(info.dli_fname) + offset;
  }
};

class FreedSecrets : public ::testing::Test {
 protected:
  void SetUp() override { clearProxyEnvironment(); }
};

TEST_F(FreedSecrets, NoneOfTheProxyCredentialsAfterAFilingThroughTheProxy) {
  ClearingService service;
  RecordingProxy proxy("basic");
  targetService(service.host(), service.port());
  const std::string proxyPort = std::to_string(proxy.port());
  ASSERT_EQ(initSettings({"ProxyServer", "127.0.0.1", "ProxyPort", proxyPort.c_str()}).code, 0);
  const Filing filing = prepareFiling("<Steuerfall><Betrag>12,50</Betrag></Steuerfall>");
  for (const ProxyAccount& account : distinctiveAccounts()) {
    SCOPED_TRACE(account.password);
    const FreedBlocks freed;
    ASSERT_EQ(initSettings({"ProxyUser", account.user, "ProxyPwd", account.password}).code, 0);
    const TransferOutcome outcome = transfer(filing);
    // The filing went through the proxy with these credentials.
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(proxy.lastRecord(), proxyRecordFor("basic", {"", account.user, account.password, true}));
    EXPECT_EQ(FreedBlocks::holding(account.user), (std::vector<std::string>{}));
    EXPECT_EQ(FreedBlocks::holding(account.password), (std::vector<std::string>{}));
  }
}

TEST_F(FreedSecrets, NoneOfTheProxyCredentialsThatNivraInitReplacedOrEmptied) {
  const std::string firstUser = "Gk4Tz8Wq2Nv6Rb1Hd5";
  const std::string firstPassword = "dAwVtRMflhbmuaptt0Azn0DNRUQxA71p2Td8VKqx";
  // Longer than the block the first one left, so that its string grows.
  const std::string secondPassword = distinctiveAccounts()[0].password;
  const std::string replacedPath = "/Varnek2/Ablage-QIChPnlnhG2BqxLHmAuMe57l9";
  const FreedBlocks freed;
  ASSERT_EQ(initSettings(
                {"ProxyUser", firstUser.c_str(), "ProxyPwd", firstPassword.c_str(), "TargetFile", replacedPath.c_str()})
                .code,
            0);
  ASSERT_EQ(initSettings({"ProxyPwd", secondPassword.c_str(), "TargetFile", "/Varnek2/EMS"}).code, 0);
  ASSERT_EQ(initSettings({"ProxyUser", "", "ProxyPwd", ""}).code, 0);
  // Another call lets go of the settings that held the emptied values.
  ASSERT_EQ(initSettings({"TargetPort", "0"}).code, 0);
  EXPECT_EQ(FreedBlocks::holding(firstUser), (std::vector<std::string>{}));
  EXPECT_EQ(FreedBlocks::holding(firstPassword), (std::vector<std::string>{}));
  EXPECT_EQ(FreedBlocks::holding(secondPassword), (std::vector<std::string>{}));
  // An ordinary setting is not wiped: its replaced value is what the check
  // finds of a value left behind.
  EXPECT_FALSE(FreedBlocks::holding(replacedPath).empty());
}

TEST_F(FreedSecrets, NoneOfATransportPrivateKeyMadeOrUsed) {
  Status made;
  char* privateKey = nullptr;
  char* certificate = nullptr;
  {
    const FreedBlocks freed;
    certificate = TOLMA_FN(MakeTransportKey)(&made.code, made.message(), &made.length, "Kuehn Datenstelle",
                                             "stelle@example.org", "Kuehn", "Meldungen", "Kiel", "DE", &privateKey);
  }
  const Result certificateText(certificate);
  const Result keyText(privateKey);
  ASSERT_EQ(made.code, 0);
  ASSERT_FALSE(keyText.text().empty());
  const std::string keyDer = fromBase64(keyText.text());
  const std::string certificateDer = fromBase64(certificateText.text());
  EXPECT_EQ(FreedBlocks::holding(keyText.text(), certificateText.text()), (std::vector<std::string>{}));
  EXPECT_EQ(FreedBlocks::holding(keyDer, certificateDer), (std::vector<std::string>{}));

  // Decoding with the key, and with its text spoilt at the end, where
  // nearly all of it has been decoded when the decoding fails.
  const std::string document =
      "<Datei><Nutzdaten>" + toBase64Line(envelopeFor(gzipMember("Probe"), certificateDer)) + "</Nutzdaten></Datei>";
  const std::string spoilt = keyText.text() + "!";
  const FreedBlocks freed;
  for (const char* key : {static_cast<const char*>(keyText.get()), spoilt.c_str()}) {
    Status decoded;
    const Result result(TOLMA_FN(NivraDecodeVarnekXML_ND)(&decoded.code, decoded.message(), &decoded.length,
                                                          document.c_str(), certificate, key));
    EXPECT_EQ(decoded.code == 0, key == keyText.get()) << decoded.text();
  }
  EXPECT_EQ(FreedBlocks::holding(keyDer, certificateDer), (std::vector<std::string>{}));
}

}  // namespace

int main(int argc, char** argv) {
  runWithPreloadedLibrary(FREED_BLOCK_RECORDER_PATH, "freedBlockRecorderStart", argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
