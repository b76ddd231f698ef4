#pragma once

#include <openssl/x509.h>

#include <cstddef>

// The six caller-given values of a transport-key certificate's subject. Each
// may be null; single-byte (Latin-1) text up to its NUL.
struct SubjectValues {
  const char* commonName;
  const char* email;
  const char* organisation;
  const char* unit;
  const char* locality;
  const char* country;
};

// Which ASN.1 string types an attribute allows.
enum class StringChoice {
  kPrintableElseT61,  // PrintableString when every character allows it, else T61String
  kIa5Only,
  kPrintableOnly,
};

// One subject attribute: its OpenSSL field name, the string types it allows
// and its length bounds in characters.
struct SubjectField {
  const char* name;
  StringChoice choice;
  size_t minLength;
  size_t maxLength;
};

namespace subject_field {
inline constexpr SubjectField kCommonName{"CN", StringChoice::kPrintableElseT61, 1, 64};
inline constexpr SubjectField kEmailAddress{"emailAddress", StringChoice::kIa5Only, 1, 128};
inline constexpr SubjectField kOrganisation{"O", StringChoice::kPrintableElseT61, 1, 64};
inline constexpr SubjectField kUnit{"OU", StringChoice::kPrintableElseT61, 1, 64};
inline constexpr SubjectField kLocality{"L", StringChoice::kPrintableElseT61, 1, 128};
inline constexpr SubjectField kCountry{"C", StringChoice::kPrintableOnly, 2, 2};
}  // namespace subject_field

// The string type `value` is written in as `field`: V_ASN1_PRINTABLESTRING,
// V_ASN1_T61STRING (carrying the Latin-1 bytes unchanged) or
// V_ASN1_IA5STRING; V_ASN1_UNDEF when the value is null, empty, outside the
// length bounds or not representable, so that the attribute is left out.
int subjectStringType(const SubjectField& field, const char* value);

// Appends each usable value to `name` as a relative distinguished name of
// its own, in the order CN, emailAddress, O, OU, L, C. Unusable values are
// skipped; the others keep their order. False when OpenSSL did not take a
// usable value (an exhausted heap): the name then lacks it, and a
// certificate made from it would not carry the subject asked for.
bool addSubjectAttributes(X509_NAME* name, const SubjectValues& values);
