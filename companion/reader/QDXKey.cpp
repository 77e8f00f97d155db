/*
 * Copies the caller's bytes into an owned buffer; null data or a length of zero or less leaves
 * length() 0 and data() null.
 */
#include "companion/reader/QDXKey.h"

#include <algorithm>
#include <cstddef>

QDXKey::QDXKey(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0)
        return;
    m_data = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    std::copy(data, data + length, m_data.get());
    m_length = length;
}

QDXKey::~QDXKey()
{
    // Key material does not outlive the key.
    if (m_data)
        std::fill(m_data.get(), m_data.get() + m_length, uint8_t { 0 });
    m_length = 0;
}
