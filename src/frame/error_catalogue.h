#pragma once

// The status codes the library reports, with their fixed texts.
namespace status_code {
constexpr int kOk = 0;
constexpr int kInvalidParameter = 251;
constexpr int kNoDataPartStart = 252;
constexpr int kNoDataPartEnd = 253;
constexpr int kNoFileEnd = 254;
constexpr int kNoDataSupplierStart = 255;
constexpr int kNoDataSupplierEnd = 256;
constexpr int kNoTransportKeyStart = 257;
constexpr int kNoTransportKeyEnd = 258;
constexpr int kNoDataSizeStart = 259;
constexpr int kNoDataSizeEnd = 260;
constexpr int kNoPayloadStart = 261;
constexpr int kNoPayloadEnd = 262;
constexpr int kSocketLibrary = 270;
constexpr int kSendFailed = 271;
constexpr int kBase64Failed = 272;
constexpr int kPkcs7Failed = 273;
constexpr int kNotEncrypted = 274;
constexpr int kDecryptFailed = 275;
constexpr int kProxyUnreachable = 276;
constexpr int kProxyPortMissing = 277;
constexpr int kNoConnection = 278;
constexpr int kNoAnswerInTime = 279;
constexpr int kProxyNeedsCredentials = 280;
constexpr int kServersUnavailable = 281;
constexpr int kUnnamed = 291;
}  // namespace status_code

// The catalogue text of a code: the empty text for 0, "Unbenannter Fehler"
// for every code not in the catalogue. Texts are Latin-1 bytes.
const char* catalogueText(int code);
