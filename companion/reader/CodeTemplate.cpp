/*
 * Holds the template's 32 frequency pairs and unrolls them into three flat arrays with one entry
 * per component. The arrays may be filled by code that runs at startup, so they must stay below
 * the pair table here, and a static initialiser in another file must not read them.
 */
#include "companion/reader/CodeTemplate.h"

const std::array<CodeTemplatePair, kTemplatePairs> CodeTemplate = { {
    { 4, 50, 27697, 1787 },
    { 4, 30, 6, 8274 },
    { 6, 34, 50418, 12461 },
    { 6, 22, 57462, 13474 },
    { 9, 28, 35422, 15792 },
    { 9, 40, 3700, 9363 },
    { 11, 24, 50505, 20681 },
    { 16, 31, 20171, 20315 },
    { 15, 37, 3416, 26517 },
    { 18, 14, 25621, 15465 },
    { 19, 23, 41609, 3784 },
    { 17, 45, 43383, 9158 },
    { 22, 8, 6757, 4274 },
    { 21, 27, 35283, 18815 },
    { 21, 33, 64500, 10745 },
    { 22, 38, 5387, 24169 },
    { 26, 15, 51230, 14126 },
    { 26, 26, 42245, 6578 },
    { 30, 14, 47836, 26665 },
    { 31, 20, 6198, 25828 },
    { 29, 32, 14160, 11609 },
    { 32, 7, 64907, 18578 },
    { 33, 28, 1481, 29171 },
    { 32, 46, 45519, 14210 },
    { 36, 33, 15304, 5515 },
    { 38, 12, 45268, 15969 },
    { 39, 16, 29282, 26789 },
    { 42, 5, 46255, 11659 },
    { 45, 8, 26241, 9941 },
    { 42, 22, 16309, 1341 },
    { 48, 13, 61325, 26855 },
    { 45, 32, 22629, 10960 },
} };

namespace {

// Calls f twice per pair, first for component 2i and then for its mirror 2i + 1. Pair 0, { 4, 50,
// 27697, 1787 }, gives component 0 as (4, 50) with reference 27697 and component 1 as (-4, 50)
// with reference 1787.
template <typename T, typename F> std::array<T, kTemplateComponents> perComponent(F f)
{
    std::array<T, kTemplateComponents> out {};
    for (int32_t i = 0; i < kTemplatePairs; ++i) {
        out[2 * i] = f(CodeTemplate[i], false);
        out[2 * i + 1] = f(CodeTemplate[i], true);
    }
    return out;
}

}

const std::array<int8_t, kTemplateComponents> TemplateFx
    = perComponent<int8_t>([](const CodeTemplatePair& p, bool odd) { return static_cast<int8_t>(odd ? -p.fx : p.fx); });
const std::array<int8_t, kTemplateComponents> TemplateFy
    = perComponent<int8_t>([](const CodeTemplatePair& p, bool) { return p.fy; });
const std::array<uint16_t, kTemplateComponents> TemplateReference = perComponent<uint16_t>(
    [](const CodeTemplatePair& p, bool odd) { return odd ? p.referenceOdd : p.referenceEven; });
