#pragma once

// Loading the library by name at run time and finding its nine functions,
// as any application does; nothing of the library is linked in.

#include <string>

#include "tolma.h"

struct TolmaFunctions {
  decltype(&::NivraInit) nivraInit = nullptr;
  decltype(&::NivraMakeVarnekXML) nivraMakeVarnekXML = nullptr;
  decltype(&::NivraValidateVarnekXML) nivraValidateVarnekXML = nullptr;
  decltype(&::MakeVarnekXML) makeVarnekXML = nullptr;
  decltype(&::EncodeSigUser) encodeSigUser = nullptr;
  decltype(&::NivraTransfer) nivraTransfer = nullptr;
  decltype(&::MakeTransportKey) makeTransportKey = nullptr;
  decltype(&::NivraDecodeVarnekXML_ND) nivraDecodeVarnekXMLND = nullptr;
  decltype(&::FreeMemory) freeMemory = nullptr;
};

// The library to load: `chosen` (from --library) when not empty, else the
// environment variable TOLMA_LIBRARY when set and not empty, else the
// platform's plain library name, found the system's way (the tool's own
// run path first).
std::string libraryToLoad(const std::string& chosen);

// Loads the library and finds every function; throws LibraryUnavailable
// when it cannot be loaded or lacks one of them. The library stays loaded
// until the process ends.
TolmaFunctions loadTolma(const std::string& path);
