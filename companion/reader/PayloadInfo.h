#pragma once

#include <cstdint>

// The block the read stage decoded for one hypothesis: type and bits, bit i in bit (i mod 32) of words[i / 32].
class PayloadInfo {
public:
    static constexpr int32_t kMaxWords = 5;

    PayloadInfo() = default;
    virtual ~PayloadInfo() = default;

    void Clear() { *this = PayloadInfo(); }

    // Decodes run for this hypothesis, successful or not.
    int32_t attempts { 0 };
    bool success { false };
    int32_t blockType { 0 };
    int32_t wordCount { 0 };
    uint32_t words[kMaxWords] {};
};
