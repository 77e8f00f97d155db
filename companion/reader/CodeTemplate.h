#pragma once

#include <array>
#include <cstdint>

// The code's template: 64 frequency components in 32 mirrored pairs. Component 2i has frequency (+fx, fy),
// component 2i + 1 has (-fx, fy), in cycles per 128 chips, each with its reference phase (65536 per turn).
struct CodeTemplatePair {
    int8_t fx;
    int8_t fy;
    uint16_t referenceEven;
    uint16_t referenceOdd;
};

inline constexpr int32_t kTemplatePairs = 32;
inline constexpr int32_t kTemplateComponents = 64;

extern const std::array<CodeTemplatePair, kTemplatePairs> CodeTemplate;

// Per component c: fx, fy and reference, as the kernels read them.
extern const std::array<int8_t, kTemplateComponents> TemplateFx;
extern const std::array<int8_t, kTemplateComponents> TemplateFy;
extern const std::array<uint16_t, kTemplateComponents> TemplateReference;
