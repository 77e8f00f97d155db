#pragma once

#include "companion/reader/KernelPath.h"
#include "companion/reader/ReaderResult.h"
#include "companion/reader/TrellisState.h"

#include <cstdint>

// Add-compare-select kernels of the tail-biting decoder. Each runs `steps` trellis steps from t->current, taking n
// branch inputs per step, writing one row of packed decisions per step at t->decisionCursor (which advances) and
// leaving the newest metrics in t->current. For butterfly m with code bits c_k of state m:
//   beta = sum over k of (c_k ? -x_k : +x_k), saturating;
//   d = previous[2m+1] >= previous[2m]; M = d ? previous[2m+1] : previous[2m];
//   current[m] = sat(M + beta); current[m + half] = sat(M - beta).
// Returns kReaderNotReady when the decision memory or a metric array is missing, kReaderNullPointer when `inputs` is
// null, else kReaderSuccess.
// ViterbiAcs_generic is the scalar reference; the others are specialised by rate and constraint length and give
// the same bits.
using ViterbiAcsKernel = int (*)(TrellisState*, uint16_t steps, const int32_t* inputs);

int ViterbiAcs_generic(TrellisState*, uint16_t steps, const int32_t* inputs);

#define VITERBI_ACS_DECLARE(N, K) int ViterbiAcs_r##N##_k##K(TrellisState*, uint16_t steps, const int32_t* inputs);
#define VITERBI_ACS_DECLARE_RATES(K)                                                                                   \
    VITERBI_ACS_DECLARE(6, K)                                                                                          \
    VITERBI_ACS_DECLARE(7, K)                                                                                          \
    VITERBI_ACS_DECLARE(8, K)                                                                                          \
    VITERBI_ACS_DECLARE(9, K)                                                                                          \
    VITERBI_ACS_DECLARE(10, K)                                                                                         \
    VITERBI_ACS_DECLARE(11, K)                                                                                         \
    VITERBI_ACS_DECLARE(12, K)                                                                                         \
    VITERBI_ACS_DECLARE(13, K)
VITERBI_ACS_DECLARE_RATES(7)
VITERBI_ACS_DECLARE_RATES(8)
VITERBI_ACS_DECLARE_RATES(9)
#undef VITERBI_ACS_DECLARE_RATES
#undef VITERBI_ACS_DECLARE

// The specialised scalar kernel for (n, K), else the generic one when allowed, else null.
ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K, bool genericAllowed);
// The same on a path (the decoder passes the active one); the vector forms exist for the specialised shapes only.
ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K, bool genericAllowed, KernelPath);

// The vector forms of the specialised kernels, null outside n = 6..13, K = 7..9.
namespace sse2 {
ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K);
}
namespace avx2 {
ViterbiAcsKernel SelectViterbiAcsKernel(int32_t n, int32_t K);
}
