// tolma keygen: a transport key and its certificate.
#include "commands.h"
#include "key_files.h"
#include "output_files.h"
#include "session.h"
#include "text_encoding.h"
#include "tool_errors.h"

namespace {

std::optional<std::string> subjectValue(const ParsedCommand& arguments, const std::string& option) {
  const std::string* value = arguments.value(option);
  if (value == nullptr) {
    return std::nullopt;
  }
  return argumentToIso885915(*value, option);
}

int runKeygen(const ParsedCommand& arguments, Session& session) {
  arguments.requireDistinctFiles({"--cert-out", "--key-out"});
  // A key that is replaced can never open what was sent to it again.
  const PendingOutputs::Existing existing = arguments.has("--force") ? PendingOutputs::Existing::kReplace
                                                                     : PendingOutputs::Existing::kRefuse;
  PendingOutputs outputs;
  const PendingOutputs::Id certificateOutput =
      outputs.plan(&arguments.required("--cert-out"), PendingOutputs::Content::kShared, existing);
  const PendingOutputs::Id keyOutput =
      outputs.plan(&arguments.required("--key-out"), PendingOutputs::Content::kConfidential, existing);
  TransportKeySubject subject;
  subject.commonName = subjectValue(arguments, "--cn");
  subject.email = subjectValue(arguments, "--email");
  subject.organisation = subjectValue(arguments, "--org");
  subject.unit = subjectValue(arguments, "--unit");
  subject.locality = subjectValue(arguments, "--locality");
  subject.country = subjectValue(arguments, "--country");
  const TransportKey key = session.library().makeTransportKey(subject);
  outputs.set(certificateOutput, transportKeyFileText(key.certificate));
  outputs.set(keyOutput, transportKeyFileText(key.privateKey));
  outputs.commitAll();
  return kExitSuccess;
}

}  // namespace

Command keygenCommand() {
  Command command;
  command.name = "keygen";
  command.synopsis =
      "keygen --cert-out FILE --key-out FILE [--force] [--cn NAME] [--email ADDRESS]\n"
      "                    [--org NAME] [--unit NAME] [--locality NAME] [--country CODE]";
  command.summary = "make a transport key: certificate and private key";
  command.description =
      "Makes an RSA transport key with a self-signed certificate (MakeTransportKey).\n"
      "The certificate text goes to --cert-out (for build --transportschluessel),\n"
      "the private-key text to --key-out, readable by its owner only (for open).\n"
      "Subject values the library cannot use are left out of the certificate.\n"
      "Existing files are not replaced unless --force is given: notices sent for\n"
      "the old key could never be opened again.\n";
  command.options = {
      {"--cert-out", "FILE", "write the certificate text to FILE", true},
      {"--key-out", "FILE", "write the private-key text to FILE", true},
      {"--force", "", "replace existing files"},
      {"--cn", "NAME", "common name"},
      {"--email", "ADDRESS", "e-mail address (ASCII only)"},
      {"--org", "NAME", "organisation"},
      {"--unit", "NAME", "organisational unit"},
      {"--locality", "NAME", "locality"},
      {"--country", "CODE", "two-letter country code, e.g. DE"},
  };
  command.run = runKeygen;
  return command;
}
