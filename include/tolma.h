/*
 * tolma - client library for the Varnek tax-filing service.
 *
 * Status arguments. Every function but FreeMemory takes three leading
 * arguments through which it reports its outcome:
 *   status         out: 0 on success, otherwise a status code (251-291).
 *   message        out, may be NULL: receives the NUL-terminated German
 *                  message (Latin-1; the empty text on success). At most
 *                  *messageLength - 1 bytes are copied; the rest of the
 *                  buffer is filled with NUL bytes.
 *   messageLength  in: the size of the message buffer in bytes.
 *                  out: the full length of the message when it was copied
 *                  (0 on success), so a result not less than the size passed
 *                  means the message was cut. When the size is 0 or less, or
 *                  message is NULL, nothing is copied and the value stays.
 *                  Set it to the buffer size again before every call.
 *
 * Ownership. Every returned string, and every string handed out through an
 * out-parameter, is a fresh block from the library's heap. The caller owns it
 * and gives it back with FreeMemory(&pointer), never with its own free():
 * the application's heap may not be the library's.
 *
 * Threads. Every function may be called from any thread while others run,
 * NivraInit included; the library starts no thread of its own.
 *   - A call reads the settings once, at its start: a NivraInit that runs
 *     meanwhile takes effect for the calls that start after it returns, and
 *     a running call never sees a setting half-written.
 *   - Trace lines of concurrent calls never mix within a line, but lines of
 *     several calls interleave. Switching TraceFile or TraceLevel takes
 *     effect at once, also for the next lines of calls already running.
 *   - Each NivraTransfer takes the next row of the server rotation; calls
 *     that run at the same time take different rows.
 *   - Calls that wait on the network (NivraTransfer) or on key generation
 *     (MakeTransportKey) hold no lock that another call needs.
 *   - The status arguments, the session-key buffer and every result belong
 *     to one call: do not share them between calls that run at once.
 * Status messages describe the failure of the call that reports them alone.
 *
 * An exhausted heap is status 291 ("Unbenannter Fehler") in every function;
 * no call reports success with a result it could not make, and a failed
 * call returns the empty string (NULL where a function's own note says so,
 * or when not even one byte can be had).
 */
#ifndef TOLMA_H
#define TOLMA_H

/* The library version: TOLMA_VERSION_MAJOR, _MINOR, _PATCH and the text
   TOLMA_VERSION_STRING, e.g. "1.0.0". */
#include "tolma_version.h"

/* __cdecl on Windows: on 32-bit Windows the caller removes the arguments;
   on 64-bit Windows it names the one x64 convention, so that a project's
   other default (/Gv) does not apply to these functions. */
#if defined(_WIN32)
#define TOLMA_CALL __cdecl
#else
#define TOLMA_CALL
#endif

#if defined(TOLMA_BUILDING_LIBRARY) && !defined(_WIN32)
#define TOLMA_API __attribute__((visibility("default")))
#else
#define TOLMA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Stores settings given as name/value pairs, ended by a NULL in a name
 * position: "ProxyServer", "ProxyPort", "ProxyUser", "ProxyPwd",
 * "TraceFile", "TraceLevel", "TargetIP", "TargetFile", "TargetPort".
 * Each call changes only the settings it names, in the order given; a value
 * must not be NULL (the empty text clears a setting). A name without a value
 * or an unknown name fails with 251, the pairs before it staying in force.
 * The array is read only; C callers declare it as const char *[].
 * A trace file is truncated when opened and at TraceLevel 9 and above holds
 * whole documents: on POSIX systems it is created readable and writable by
 * its owner only, on Windows it takes the permissions of its folder.
 */
TOLMA_API void TOLMA_CALL NivraInit(int *status, char *message, int *messageLength, const char *const *settings);

/*
 * Builds the transfer document around the first <DatenTeil>...</DatenTeil>
 * of XML. transportSchluessel may be NULL or empty (empty element); every
 * other text must not be NULL (251). No data part: 252 or 253.
 * Returns the document, or the empty string on failure; free with FreeMemory.
 */
TOLMA_API char *TOLMA_CALL NivraMakeVarnekXML(int *status, char *message, int *messageLength, const char *XML,
                                              const char *verfahren, const char *datenart, const char *vorgang,
                                              const char *testmerker, const char *herstellerid,
                                              const char *datenLieferant, const char *transportSchluessel);

/*
 * Answers a document that has a </Datei> with the fixed answer "validation
 * not implemented", return code 0. No </Datei>: 254; XML NULL: 251.
 * Returns the answer, or the empty string on failure; free with FreeMemory.
 */
TOLMA_API char *TOLMA_CALL NivraValidateVarnekXML(int *status, char *message, int *messageLength, const char *XML);

/*
 * Makes a fresh 24-byte session key into key (at least 24 bytes; *keyLength
 * receives 24) and returns the sending document, in which the data supplier,
 * a non-empty transport key and the data part are encrypted for the
 * service and <DatenGroesse> holds the length of the encrypted data part.
 * The key is made before XML is looked at, so it is there even when the
 * call then fails. Keep it for EncodeSigUser and NivraTransfer.
 * key or keyLength NULL: 251; XML NULL: 251; a marker missing or out of
 * order: 252-260; no random key or a part that cannot be encrypted: 291.
 * Returns the empty string on failure; free with FreeMemory.
 */
TOLMA_API char *TOLMA_CALL MakeVarnekXML(int *status, char *message, int *messageLength, const char *XML,
                                         unsigned char *key, int *keyLength);

/*
 * Encrypts the content of the first <SigUser>...</SigUser> block with the
 * session key from MakeVarnekXML (*keyLength must be 24); a document without
 * such a block comes back unchanged, and the rest of the document always
 * does, so it may be a sending document. key or keyLength NULL, or another
 * key length: 251; XML NULL or a block that cannot be encrypted: 291.
 * Returns NULL on any failure; free with FreeMemory.
 */
TOLMA_API char *TOLMA_CALL EncodeSigUser(int *status, char *message, int *messageLength, const char *XML,
                                         const unsigned char *key, const int *keyLength);

/*
 * Posts a sending document to the clearing servers in turn (or only to the
 * target set with TargetIP, TargetPort and TargetFile), probing each server
 * that fails, and returns the answer with its data part decrypted with the
 * session key and keyLength from MakeVarnekXML. Blocks for the whole
 * exchange: up to four attempts and four probes. Each exchange gives up
 * when the connection is not made within 30 s, or when fewer than 1 byte/s
 * flow for 60 s (status 279; libcurl averages the rate over its last few
 * seconds, so a stall is given up some seconds after that). Returns NULL when sending failed (278 no
 * connection, 279 no answer in time, 280 the proxy wants credentials, 281 a
 * server is alive but failed, 271 or 291 otherwise); the empty string when
 * the answer could not be read (252-275; an answer that does not decrypt
 * with the key is 275) or when XML, key or keyLength is NULL (251, nothing
 * is sent). Free the result with FreeMemory.
 */
TOLMA_API char *TOLMA_CALL NivraTransfer(int *status, char *message, int *messageLength, const char *XML,
                                         const unsigned char *key, const int *keyLength);

/*
 * Makes an RSA 2048 transport key with a self-signed certificate whose
 * subject holds the given values (NULL, empty or unusable values are left
 * out). Returns the certificate as Base64 DER text and, when privateKey is
 * not NULL, hands out the PKCS#1 private key as Base64 DER text. On failure
 * returns the empty string, reports status 291 and leaves *privateKey
 * unwritten. Blocks while the key is generated. Free both with FreeMemory.
 */
TOLMA_API char *TOLMA_CALL MakeTransportKey(int *status, char *message, int *messageLength, const char *commonName,
                                            const char *email, const char *organisation, const char *unit,
                                            const char *locality, const char *country, char **privateKey);

/*
 * Decrypts the <Nutzdaten> payload of XML, enveloped for the transport key
 * whose certificate and private-key texts MakeTransportKey handed out.
 * Returns the document with the plain payload between the unchanged
 * markers (an empty payload: the document as it is), or the empty string on
 * failure; free with FreeMemory.
 */
TOLMA_API char *TOLMA_CALL NivraDecodeVarnekXML_ND(int *status, char *message, int *messageLength, const char *XML,
                                                   const char *cert, const char *key);

/*
 * Frees a string the library returned and sets *pointer to NULL. A NULL
 * address or a variable holding NULL releases nothing, so freeing twice
 * through the same variable is safe.
 */
TOLMA_API void TOLMA_CALL FreeMemory(char **pointer);

#ifdef __cplusplus
}
#endif

#endif /* TOLMA_H */
