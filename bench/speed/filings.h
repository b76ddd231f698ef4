#pragma once

#include <cstddef>
#include <string>

// Made-up monthly reports, the same bytes in every run.

// The header values of every filing (Latin-1: the supplier's umlauts are the
// bytes 0xFC and 0xF6).
namespace filing_header {
constexpr const char* kVerfahren = "Meldung";
constexpr const char* kDatenart = "Monatsbericht";
constexpr const char* kVorgang = "send-Auth";
constexpr const char* kTestmerker = "482913706";
constexpr const char* kHerstellerid = "48213";
constexpr const char* kDatenLieferant = "Gebr\374der K\374hn & S\366hne OHG";
}  // namespace filing_header

// A monthly report of exactly `bytes` bytes: <Position> records with a key
// figure, an amount with a decimal comma, a date and a short text of
// made-up words, one record a line, as the content of a data part.
std::string monthlyReport(std::size_t bytes);

// The application's XML around a data part of `dataPartBytes` bytes: the
// report between "<DatenTeil>" and "</DatenTeil>".
std::string filingXml(std::size_t dataPartBytes);
