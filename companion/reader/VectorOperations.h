#pragma once

// The operations every vector width spells alike (`_mm_add_epi16` / `_mm256_add_epi16`), with the vector type and
// its lane counts, as static members of a target's operations struct: READER_VECTOR_OPERATIONS(_mm, 128) in the
// SSE2 one, (_mm256, 256) in the AVX2 one. The struct itself lives in the target's own file, inside its section (see
// VectorTarget.h), so each expansion is built for its target only; the shared templates of a kernel family take the
// struct as their `V`.
// clang-format off
#define READER_VECTOR_OPERATIONS(mm, bits)                                                                             \
    using Vec = __m##bits##i;                                                                                          \
    static constexpr int32_t kBytes = sizeof(Vec);                                                                     \
    /* Not every kernel family counts 16-bit lanes. */                                                                 \
    [[maybe_unused]] static constexpr int32_t kLanes16 = kBytes / 2;                                                   \
    static Vec load(const void* p) { return mm##_loadu_si##bits(static_cast<const Vec*>(p)); }                         \
    static void store(void* p, Vec v) { mm##_storeu_si##bits(static_cast<Vec*>(p), v); }                               \
    static Vec zero() { return mm##_setzero_si##bits(); }                                                              \
    static Vec set1_8(int8_t v) { return mm##_set1_epi8(v); }                                                          \
    static Vec set1_16(int16_t v) { return mm##_set1_epi16(v); }                                                       \
    static Vec set1_32(int32_t v) { return mm##_set1_epi32(v); }                                                       \
    static Vec bitAnd(Vec a, Vec b) { return mm##_and_si##bits(a, b); }                                                \
    static Vec bitOr(Vec a, Vec b) { return mm##_or_si##bits(a, b); }                                                  \
    static Vec bitXor(Vec a, Vec b) { return mm##_xor_si##bits(a, b); }                                                \
    static Vec add8(Vec a, Vec b) { return mm##_add_epi8(a, b); }                                                      \
    static Vec sub8(Vec a, Vec b) { return mm##_sub_epi8(a, b); }                                                      \
    static Vec adds8(Vec a, Vec b) { return mm##_adds_epi8(a, b); }                                                    \
    static Vec subs8(Vec a, Vec b) { return mm##_subs_epi8(a, b); }                                                    \
    static Vec cmpgt8(Vec a, Vec b) { return mm##_cmpgt_epi8(a, b); }                                                  \
    static Vec add16(Vec a, Vec b) { return mm##_add_epi16(a, b); }                                                    \
    static Vec sub16(Vec a, Vec b) { return mm##_sub_epi16(a, b); }                                                    \
    static Vec adds16(Vec a, Vec b) { return mm##_adds_epi16(a, b); }                                                  \
    static Vec subs16(Vec a, Vec b) { return mm##_subs_epi16(a, b); }                                                  \
    static Vec addsu16(Vec a, Vec b) { return mm##_adds_epu16(a, b); }                                                 \
    static Vec avgu16(Vec a, Vec b) { return mm##_avg_epu16(a, b); }                                                   \
    static Vec cmpgt16(Vec a, Vec b) { return mm##_cmpgt_epi16(a, b); }                                                \
    static Vec cmpeq16(Vec a, Vec b) { return mm##_cmpeq_epi16(a, b); }                                                \
    static Vec mullo16(Vec a, Vec b) { return mm##_mullo_epi16(a, b); }                                                \
    static Vec mulhiu16(Vec a, Vec b) { return mm##_mulhi_epu16(a, b); }                                               \
    static Vec sll16(Vec v, int n) { return mm##_slli_epi16(v, n); }                                                   \
    static Vec srl16(Vec v, int n) { return mm##_srli_epi16(v, n); }                                                   \
    static Vec sra16(Vec v, int n) { return mm##_srai_epi16(v, n); }                                                   \
    static Vec min16(Vec a, Vec b) { return mm##_min_epi16(a, b); }                                                    \
    static Vec mulhi16(Vec a, Vec b) { return mm##_mulhi_epi16(a, b); }                                                \
    static Vec madd16(Vec a, Vec b) { return mm##_madd_epi16(a, b); }                                                  \
    static Vec add32(Vec a, Vec b) { return mm##_add_epi32(a, b); }                                                    \
    static Vec sub32(Vec a, Vec b) { return mm##_sub_epi32(a, b); }                                                    \
    static Vec sll32(Vec v, int n) { return mm##_slli_epi32(v, n); }                                                   \
    static Vec sra32(Vec v, int n) { return mm##_srai_epi32(v, n); }                                                   \
    static Vec srl32(Vec v, int n) { return mm##_srli_epi32(v, n); }                                                   \
    static Vec unpackLo32(Vec a, Vec b) { return mm##_unpacklo_epi32(a, b); }                                          \
    static Vec unpackHi32(Vec a, Vec b) { return mm##_unpackhi_epi32(a, b); }                                          \
    static Vec unpackLo64(Vec a, Vec b) { return mm##_unpacklo_epi64(a, b); }                                          \
    static Vec unpackHi64(Vec a, Vec b) { return mm##_unpackhi_epi64(a, b); }
// clang-format on
