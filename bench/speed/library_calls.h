#pragma once

#include <cstddef>
#include <string>

// The library's exported calls as the speed program makes them. Each throws
// std::runtime_error naming the call and its status when the call fails, so
// that a broken library stops the run instead of being timed.

// A transport key's certificate text, made with MakeTransportKey (the
// private-key text is handed out and freed at once).
std::string makeTransportKey();

// A transport key's two texts as MakeTransportKey hands them out: Base64 of
// the DER certificate and of the DER PKCS#1 private key.
struct TransportKeyTexts {
  std::string certificate;
  std::string privateKey;
};
TransportKeyTexts makeTransportKeyTexts();

// One NivraDecodeVarnekXML_ND of `document` with the transport key; the
// result, or with `keep` false nothing.
std::string decodeOnce(const std::string& document, const TransportKeyTexts& key, bool keep);

// The transfer document of NivraMakeVarnekXML around the data part of
// `filingXml`, with the made-up header values and `transportKey`.
std::string makeTransferDocument(const std::string& filingXml, const std::string& transportKey);

// A sending document of MakeVarnekXML and its session key.
struct Sending {
  std::string document;
  unsigned char key[24] = {};
  int keyLength = 0;
};
Sending makeSending(const std::string& transferDocument);

// One MakeVarnekXML whose result is freed at once.
void sendOnce(const std::string& transferDocument);

// Points the library at one clearing server only: TargetIP, TargetPort and
// TargetFile "/Varnek2/EMS".
void targetService(const std::string& host, const std::string& port);

// One NivraTransfer of a sending document; the answer it returns, or (with
// `keep` false) nothing, the result being freed at once.
std::string transferOnce(const Sending& sending, bool keep);

// One NivraReadTransferXML (the library's own answer reading) of `answer`;
// the result, or with `keep` false nothing.
std::string readAnswerOnce(const std::string& answer, const unsigned char* key, int keyLength, bool keep);

// One MakeTransportKey with the private key handed out; both texts freed.
void transportKeyOnce();
