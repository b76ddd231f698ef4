#pragma once

#include "frame/tolma_string.h"

// The fixed answer to a validation request: the document up to its first
// "</Datei>", a return-code block saying validation is not implemented, and
// an empty data part. Throws TOLMAException 254 without "</Datei>".
TOLMAString buildValidationAnswer(const char* xml);
