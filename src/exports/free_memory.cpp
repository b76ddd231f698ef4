#include "frame/status.h"
#include "tolma.h"

extern "C" TOLMA_API void TOLMA_CALL FreeMemory(char** pointer) { freeResult(pointer); }
