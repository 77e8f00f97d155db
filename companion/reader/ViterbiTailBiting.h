#pragma once

#include "companion/reader/ConvCodeConfig.h"

#include <cstdint>

// Decodes one tail-biting code word: `metrics` holds one metric per symbol (924, a positive metric favours a coded 1),
// `bits` receives config->infoBits bits, one byte per bit. Runs the trellis three times around (the first two
// passes settle the start metrics; the decisions of the last two are traced back). Returns 0; 3 for a null
// argument; 4 for a missing buffer or kernel, or a kernel error; 7 when every metric is 0 or a path metric saturated.
int ViterbiDecodeTailBiting(ConvCodeConfig* config, const int32_t* metrics, uint8_t* bits);
