#pragma once

#include <string>
#include <vector>

#include "alloc_failure/failure_loop.h"

// The inputs of the allocation-failure tests and the checks of what each
// export returned, shared by the loops in a warmed-up process and those in
// a fresh one.

inline const std::string kSupplier = "Gebr\374der K\374hn OHG";
inline const std::string kTransportKey = "TK-3962";
inline const std::string kDataPart = "<Umsatz><Betrag>1234,56</Betrag><Text>M\xfcller &amp; S\xf6hne</Text></Umsatz>";
inline const std::string kApplicationXml = "<Anmeldung><DatenTeil>" + kDataPart + "</DatenTeil></Anmeldung>";
inline const std::string kSigUserDocument = "<Kopf><SigUser><Name>Jona Kuehn</Name></SigUser><DatenTeil/></Kopf>";
inline const std::string kSigUserBlock = "<Name>Jona Kuehn</Name>";
inline const std::string kSessionKey = "0123456789abcdefGHIJKLMN";

// A check for calls whose completed result is always the same text.
OutcomeCheck sameResultOr(const std::string& expected, FailedResult onFailure, std::vector<int> stepCodes = {});

// The transfer document of kApplicationXml, made with NivraMakeVarnekXML.
std::string transferDocument(const char* transportKey = kTransportKey.c_str());

// "" when `part` opens for the recipient to `text` under `key`.
std::string partProblem(const std::string& name, const std::string& part, const std::string& text,
                        const std::string& key);

// "" when every part of the sending document `sending` opens for the
// recipient, with the caller's key, to the text it replaced in `document`,
// and nothing else changed.
std::string sendingDocumentProblem(const std::string& document, const std::string& sending, const std::string& key);

// "" when `signed` is kSigUserDocument with its block encrypted under `key`.
std::string sigUserDocumentProblem(const std::string& encoded, const std::string& key);
