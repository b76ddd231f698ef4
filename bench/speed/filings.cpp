#include "filings.h"

#include <cstdint>
#include <cstdio>

namespace {

// xorshift64*: a small generator whose stream is fixed by its seed.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // A value in [0, bound).
  unsigned below(unsigned bound) { return static_cast<unsigned>((next() >> 33) % bound); }

 private:
  std::uint64_t state_;
};

constexpr std::uint64_t kSeed = 0x5eed2024b0c4a11eULL;

// Made-up words, some with Latin-1 umlauts and sharp s.
const char* const kWords[] = {
    "Brantelgut", "Wolmerst\374ck", "Fessingau",   "\334hlkamp", "Drostelwerk",  "M\344rzlinger",
    "Kravenau",   "Sp\366rtelholz", "Quandelbach", "Ruhmsteig",  "Gr\374nwerth", "Lattenmo\xdf",
    "Hollwinder", "Pruskau",        "Trebelsand",  "Wiesgarbe",  "Zinnhalde",    "Obermulde",
    "Kesselrand", "Fahlstetter",    "B\366rnitz",  "Salvenhof",  "Tiefenloh",    "Ammerzeil",
};
constexpr unsigned kWordCount = sizeof kWords / sizeof kWords[0];

// The key figures a report uses, a few dozen as in a real form.
unsigned keyFigure(Generator& random) { return 4100u + 7u * random.below(40); }

// "12.345,67": thousands grouped with a dot, two decimals behind a comma.
std::string amount(Generator& random) {
  const unsigned cents = random.below(50000000);
  const unsigned euros = cents / 100;
  char text[32];
  if (euros >= 1000) {
    std::snprintf(text, sizeof text, "%u.%03u,%02u", euros / 1000, euros % 1000, cents % 100);
  } else {
    std::snprintf(text, sizeof text, "%u,%02u", euros, cents % 100);
  }
  return text;
}

std::string position(Generator& random) {
  char head[128];
  std::snprintf(head, sizeof head, "<Position><Beleg>R-%06u</Beleg><Kennzahl>%u</Kennzahl><Betrag>",
                random.below(1000000), keyFigure(random));
  char date[48];
  std::snprintf(date, sizeof date, "</Betrag><Datum>%02u.03.2024</Datum><Text>", 1 + random.below(31));
  std::string text = std::string(head) + amount(random) + date;
  const unsigned words = 1 + random.below(3);
  for (unsigned i = 0; i < words; ++i) {
    text += (i > 0 ? " " : "") + std::string(kWords[random.below(kWordCount)]);
  }
  return text + "</Text></Position>\n";
}

// Words and blanks of exactly `bytes` bytes, to fill up the report.
std::string filler(Generator& random, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    text += kWords[random.below(kWordCount)];
    text += ' ';
  }
  text.resize(bytes);
  return text;
}

}  // namespace

std::string monthlyReport(std::size_t bytes) {
  const std::string head =
      "<Monatsbericht><Zeitraum>2024-03</Zeitraum><Betrieb><Nummer>48213-771</Nummer>"
      "<Name>Gebr\374der K\374hn &amp; S\366hne OHG</Name></Betrieb>\n";
  const std::string tail = "</Monatsbericht>";
  const std::string noteOpen = "<Vermerk>";
  const std::string noteClose = "</Vermerk>\n";
  Generator random(kSeed);
  if (bytes < head.size() + tail.size()) {
    return filler(random, bytes);
  }
  std::string report;
  report.reserve(bytes);
  report += head;
  const std::size_t room = bytes - tail.size();
  for (;;) {
    const std::string next = position(random);
    if (report.size() + next.size() > room) {
      break;
    }
    report += next;
  }
  // A note of made-up words takes up what no further record fits in.
  const std::size_t left = room - report.size();
  if (left > noteOpen.size() + noteClose.size()) {
    report += noteOpen + filler(random, left - noteOpen.size() - noteClose.size()) + noteClose;
  } else {
    report.append(left, '\n');
  }
  return report + tail;
}

std::string filingXml(std::size_t dataPartBytes) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Anwendung><Kopf><Programm>Monatsmelder</Programm>"
         "</Kopf><DatenTeil>" +
         monthlyReport(dataPartBytes) + "</DatenTeil></Anwendung>";
}
