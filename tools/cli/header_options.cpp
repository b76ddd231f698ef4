#include "header_options.h"

#include "key_files.h"
#include "text_encoding.h"

namespace {

std::string headerValue(const ParsedCommand& arguments, const std::string& option) {
  return argumentToIso885915(arguments.required(option), option);
}

}  // namespace

std::vector<OptionSpec> headerOptions() {
  return {
      {"--verfahren", "VALUE", "content of <Verfahren>, e.g. Meldung"},
      {"--datenart", "VALUE", "content of <DatenArt>, e.g. Monatsbericht"},
      {"--vorgang", "VALUE", "content of <Vorgang>; send-Auth adds <SigUser>"},
      {"--testmerker", "VALUE", "content of <Testmerker>"},
      {"--herstellerid", "VALUE", "content of <HerstellerID>"},
      {"--datenlieferant", "VALUE", "content of <DatenLieferant>, escaped for XML"},
      {"--transportschluessel", "CERTFILE", "keygen certificate for <TransportSchluessel>"},
  };
}

HeaderValues readHeaderValues(const ParsedCommand& arguments) {
  HeaderValues header;
  header.verfahren = headerValue(arguments, "--verfahren");
  header.datenart = headerValue(arguments, "--datenart");
  header.vorgang = headerValue(arguments, "--vorgang");
  header.testmerker = headerValue(arguments, "--testmerker");
  header.herstellerid = headerValue(arguments, "--herstellerid");
  header.datenLieferant = headerValue(arguments, "--datenlieferant");
  if (const std::string* certificateFile = arguments.value("--transportschluessel")) {
    header.transportSchluessel = readTransportKeyFile(*certificateFile);
  }
  return header;
}
