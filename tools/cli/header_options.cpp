#include "header_options.h"

#include "document_checks.h"
#include "key_files.h"
#include "text_encoding.h"
#include "tool_errors.h"

namespace {

std::string headerValue(const ParsedCommand& arguments, const std::string& option) {
  return argumentToIso885915(arguments.required(option), option);
}

// The library puts these values into the document as they are: markup in
// one would break the document or move what gets encrypted.
std::string plainHeaderValue(const ParsedCommand& arguments, const std::string& option) {
  std::string value = headerValue(arguments, option);
  const size_t markup = value.find_first_of("<&");
  if (markup != std::string::npos) {
    throw UsageError("the value of " + option + " holds '" + value[markup] +
                     "', which the library would put into the document unescaped; " + option +
                     " takes plain text without < and &");
  }
  return value;
}

}  // namespace

std::vector<OptionSpec> headerOptions() {
  return {
      {"--verfahren", "VALUE", "content of <Verfahren>, e.g. Meldung (no < or &)", true},
      {"--datenart", "VALUE", "content of <DatenArt>, e.g. Monatsbericht (no < or &)", true},
      {"--vorgang", "VALUE", "content of <Vorgang> (no < or &); send-Auth adds <SigUser>", true},
      {"--testmerker", "VALUE", "content of <Testmerker> (no < or &)", true},
      {"--herstellerid", "VALUE", "content of <HerstellerID> (no < or &)", true},
      {"--datenlieferant", "VALUE", "content of <DatenLieferant>, escaped for XML", true},
      {"--transportschluessel", "CERTFILE", "keygen certificate for <TransportSchluessel>"},
  };
}

HeaderValues readHeaderValues(const ParsedCommand& arguments) {
  HeaderValues header;
  header.verfahren = plainHeaderValue(arguments, "--verfahren");
  header.datenart = plainHeaderValue(arguments, "--datenart");
  header.vorgang = plainHeaderValue(arguments, "--vorgang");
  header.testmerker = plainHeaderValue(arguments, "--testmerker");
  header.herstellerid = plainHeaderValue(arguments, "--herstellerid");
  header.datenLieferant = headerValue(arguments, "--datenlieferant");
  if (const std::string* certificateFile = arguments.value("--transportschluessel")) {
    std::string certificate = readTransportKeyFile(*certificateFile);
    const TransportKeyForm form = transportKeyForm(certificate);
    if (form != TransportKeyForm::kCertificate) {
      // The text of a private key is not kept in memory longer than needed.
      wipeText(&certificate);
      throw FileError(describeTransportKeyProblem(form, *certificateFile));
    }
    header.transportSchluessel = certificate;
  }
  return header;
}
