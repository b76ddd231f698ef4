#include "transportkey/subject_name.h"

#include <openssl/asn1.h>

#include <cstring>

namespace {

bool isPrintableStringCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') {
    return true;
  }
  return c != 0 && std::strchr("'()+,-./:=?", c) != nullptr;
}

bool allPrintable(const char* value, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (!isPrintableStringCharacter(static_cast<unsigned char>(value[i]))) {
      return false;
    }
  }
  return true;
}

bool allAscii(const char* value, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(value[i]) >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

int subjectStringType(const SubjectField& field, const char* value) {
  if (value == nullptr) {
    return V_ASN1_UNDEF;
  }
  const size_t length = std::strlen(value);
  if (length < field.minLength || length > field.maxLength) {
    return V_ASN1_UNDEF;
  }
  switch (field.choice) {
    case StringChoice::kPrintableElseT61:
      // A T61String takes every single byte as it is, so nothing is refused.
      return allPrintable(value, length) ? V_ASN1_PRINTABLESTRING : V_ASN1_T61STRING;
    case StringChoice::kIa5Only:
      return allAscii(value, length) ? V_ASN1_IA5STRING : V_ASN1_UNDEF;
    case StringChoice::kPrintableOnly:
      return allPrintable(value, length) ? V_ASN1_PRINTABLESTRING : V_ASN1_UNDEF;
  }
  return V_ASN1_UNDEF;
}

bool addSubjectAttributes(X509_NAME* name, const SubjectValues& values) {
  const struct {
    const SubjectField& field;
    const char* value;
  } attributes[] = {
      {subject_field::kCommonName, values.commonName},     {subject_field::kEmailAddress, values.email},
      {subject_field::kOrganisation, values.organisation}, {subject_field::kUnit, values.unit},
      {subject_field::kLocality, values.locality},         {subject_field::kCountry, values.country},
  };
  for (const auto& attribute : attributes) {
    const int type = subjectStringType(attribute.field, attribute.value);
    if (type == V_ASN1_UNDEF) {
      continue;
    }
    // An explicit type stores the bytes as they are, so OpenSSL refuses
    // none of the values let through above; position -1 and set 0 append a
    // new relative distinguished name.
    if (X509_NAME_add_entry_by_txt(name, attribute.field.name, type,
                                   reinterpret_cast<const unsigned char*>(attribute.value), -1, -1, 0) != 1) {
      return false;
    }
  }
  return true;
}
