#pragma once

#include "companion/reader/QDXKey.h"

#include <array>
#include <cstdint>
#include <memory>

// The descrambling keys tried, in order, on every code frame.
class QDXKeyChain {
public:
    static constexpr uint32_t kMaxKeys = 10;

    QDXKeyChain() = default;
    virtual ~QDXKeyChain();

    QDXKeyChain(const QDXKeyChain&) = delete;
    QDXKeyChain& operator=(const QDXKeyChain&) = delete;

    uint32_t count() const { return m_count; }
    // Null for an index at or past count().
    const QDXKey* key(uint32_t index) const;

    // False (and the key is dropped) when the chain already holds kMaxKeys keys.
    bool Append(std::unique_ptr<QDXKey>);
    void Clear();

private:
    uint32_t m_count { 0 };
    std::array<std::unique_ptr<QDXKey>, kMaxKeys> m_keys;
};
