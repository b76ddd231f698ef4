// The string type each subject value is written in, or its leaving out.
#include <gtest/gtest.h>

#include <openssl/asn1.h>

#include <string>

#include "transportkey/subject_name.h"

namespace {

// Pins the ASN.1 string type chosen for each subject value, and what reaches an X509_NAME as a
// result. The first test asks subjectStringType about single values, where V_ASN1_UNDEF means the
// value is left out; the second passes six values to addSubjectAttributes and reads the entries
// back, so it shows such a value dropping out without disturbing the rest.
TEST(SubjectStringType, ChosenPerAttributeAndValue) {
  const std::string longest64(64, 'a');
  const std::string longest128(128, 'a');
  const std::string over64(65, 'a');
  const std::string over128(129, 'a');
  // The rows fix three patterns. General fields fall back from PrintableString to T61String; the
  // e-mail address is IA5String or nothing, so one byte above 0x7f drops it; the country has two
  // PrintableString characters or is dropped, with no fallback.
  const struct {
    const char* why;
    const SubjectField& field;
    const char* value;
    int type;
  } cases[] = {
      {"every PrintableString character", subject_field::kCommonName, "ABCXYZ abcxyz 0189 '()+,-./:=?",
       V_ASN1_PRINTABLESTRING},
      {"Latin-1 letter", subject_field::kCommonName, "M\xfcller", V_ASN1_T61STRING},
      {"ASCII outside PrintableString", subject_field::kOrganisation, "A&B", V_ASN1_T61STRING},
      {"underscore, at sign, asterisk", subject_field::kUnit, "a_b@c*", V_ASN1_T61STRING},
      {"control character", subject_field::kLocality, "a\tb", V_ASN1_T61STRING},
      {"byte 0xFF", subject_field::kLocality, "\xff", V_ASN1_T61STRING},
      {"null", subject_field::kCommonName, nullptr, V_ASN1_UNDEF},
      {"empty", subject_field::kOrganisation, "", V_ASN1_UNDEF},
      {"64 characters", subject_field::kUnit, longest64.c_str(), V_ASN1_PRINTABLESTRING},
      {"65 characters", subject_field::kUnit, over64.c_str(), V_ASN1_UNDEF},
      {"65 characters of a common name", subject_field::kCommonName, over64.c_str(), V_ASN1_UNDEF},
      {"locality of 128", subject_field::kLocality, longest128.c_str(), V_ASN1_PRINTABLESTRING},
      {"locality of 129", subject_field::kLocality, over128.c_str(), V_ASN1_UNDEF},
      {"e-mail address", subject_field::kEmailAddress, "info@example.org", V_ASN1_IA5STRING},
      {"e-mail address with a blank and a tab", subject_field::kEmailAddress, "a b\t@c", V_ASN1_IA5STRING},
      {"e-mail address with an umlaut", subject_field::kEmailAddress, "m\xfc@example.org", V_ASN1_UNDEF},
      {"e-mail address of 128", subject_field::kEmailAddress, longest128.c_str(), V_ASN1_IA5STRING},
      {"e-mail address of 129", subject_field::kEmailAddress, over128.c_str(), V_ASN1_UNDEF},
      {"country", subject_field::kCountry, "DE", V_ASN1_PRINTABLESTRING},
      {"country in lower case", subject_field::kCountry, "de", V_ASN1_PRINTABLESTRING},
      {"country of one letter", subject_field::kCountry, "D", V_ASN1_UNDEF},
      {"country of three letters", subject_field::kCountry, "DEU", V_ASN1_UNDEF},
      {"country outside PrintableString", subject_field::kCountry, "D\xfc", V_ASN1_UNDEF},
      {"country with an ampersand", subject_field::kCountry, "D&", V_ASN1_UNDEF},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(subjectStringType(row.field, row.value), row.type) << row.why;
  }
}

TEST(SubjectStringType, AttributesKeepTheirOrderWhenOthersAreLeftOut) {
  X509_NAME* name = X509_NAME_new();
  ASSERT_NE(name, nullptr);
  // The address with byte 0xfc, the null and the empty string drop out, which leaves 3 of 6
  // values; the call still reports success.
  EXPECT_TRUE(addSubjectAttributes(name, SubjectValues{"Name", "m\xfc@x", nullptr, "", "Ort", "DE"}));
  ASSERT_EQ(X509_NAME_entry_count(name), 3);
  const int expectedNid[] = {NID_commonName, NID_localityName, NID_countryName};
  for (int i = 0; i < 3; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), expectedNid[i]);
    // The set number counts relative distinguished names. Two attributes sharing one would give 0,
    // 0, 1 instead of 0, 1, 2.
    EXPECT_EQ(X509_NAME_ENTRY_set(entry), i) << "one attribute per relative distinguished name";
  }
  // Frees the entries too; the pointers from X509_NAME_get_entry belong to the name and must not
  // be freed singly.
  X509_NAME_free(name);
}

}  // namespace
