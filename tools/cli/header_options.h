#pragma once

// The options that fill the transfer header (build, file), named after the
// elements they fill.

#include <vector>

#include "command_line.h"
#include "library_calls.h"

std::vector<OptionSpec> headerOptions();

// The header values, converted to ISO-8859-15, with the certificate text of
// --transportschluessel; throws UsageError for a value that holds markup
// the library would insert unescaped, FileError for a transport key that is
// not a certificate (a private key, PEM).
HeaderValues readHeaderValues(const ParsedCommand& arguments);
