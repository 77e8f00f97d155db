/*
 * Owns its keys in slots filled from index 0, so the slots below m_count are the ones that hold a
 * key.
 */
#include "companion/reader/QDXKeyChain.h"

QDXKeyChain::~QDXKeyChain() = default;

const QDXKey* QDXKeyChain::key(uint32_t index) const
{
    if (index >= m_count)
        return nullptr;
    return m_keys[index].get();
}

bool QDXKeyChain::Append(std::unique_ptr<QDXKey> key)
{
    if (!key || m_count >= kMaxKeys)
        return false;
    m_keys[m_count++] = std::move(key);
    return true;
}

void QDXKeyChain::Clear()
{
    for (auto& key : m_keys)
        key.reset();
    m_count = 0;
}
