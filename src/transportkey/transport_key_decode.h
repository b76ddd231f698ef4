#pragma once

#include "frame/tolma_string.h"

// Decrypts the payload between the first "<Nutzdaten>" and the first
// "</Nutzdaten>" behind it: Base64 of DER PKCS#7 enveloped data for the
// certificate `certificateText`, holding one gzip member of the plain text.
// Returns the document with the plain text between the unchanged markers,
// everything else byte for byte; an empty payload returns the document as
// it is without looking at the key texts. The texts are those that
// MakeTransportKey handed out (Base64 DER certificate, Base64 DER PKCS#1
// private key). DES-EDE3-CBC must be registered (registerSessionCipher).
// Every failure throws TOLMAException, with its trace line written.
TOLMAString decodeWithTransportKey(const char* document, const char* certificateText, const char* keyText);
