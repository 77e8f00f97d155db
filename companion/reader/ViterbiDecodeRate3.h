#pragma once

#include <cstdint>

// Zero-start Viterbi decoder of the rate-1/3, K = 8 code (generators 367, 331, 225 octal, in sending order) used for
// the block type and for block types 5 and 6. `metrics` come three per step (a positive metric favours a coded 1);
// a short last step lacks its missing metrics. Writes ceil(metricCount / 3) bits, one byte per bit, and returns
// their number, or -1 for a null pointer or no metrics. `bestMetric` receives the total metric of the survivor,
// `hardErrors` the number of metrics whose hard decision (>= 1 means 1) disagrees with its code bits; both may be
// null.
int ViterbiDecodeRate3(
    uint8_t* bits, const int32_t* metrics, int32_t metricCount, int32_t* bestMetric, int32_t* hardErrors);

// The three code bits (bit k = the k-th one sent) of the register r = (state << 1) | input.
uint32_t Rate3CodeBits(uint32_t reg);
