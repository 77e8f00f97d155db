#pragma once

#include "companion/reader/ConvCodeConfig.h"
#include "companion/reader/ReaderResult.h"

#include <cstdint>

// Decodes one tail-biting code word: `metrics` holds one metric per symbol (924, a positive metric favours a coded 1),
// `bits` receives config->infoBits bits, one byte per bit. Runs the trellis three times around (the first two
// passes settle the start metrics; the decisions of the last two are traced back). Returns kReaderSuccess;
// kReaderNullPointer for a null argument; kReaderNotReady for a missing buffer or kernel, or a kernel error;
// kReaderFrameFailed when every metric is 0 or a path metric saturated.
int ViterbiDecodeTailBiting(ConvCodeConfig* config, const int32_t* metrics, uint8_t* bits);
