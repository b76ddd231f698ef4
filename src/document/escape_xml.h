#pragma once

#include "frame/tolma_string.h"

// Escapes the five XML special characters. An ampersand that already begins
// one of the five entity references is kept, so escaping twice changes
// nothing; references by character number are not recognised.
TOLMAString escapeXml(const char* text);
