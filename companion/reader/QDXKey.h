#pragma once

#include <cstdint>
#include <memory>

// One descrambling key: an owned copy of a key record.
class QDXKey {
public:
    QDXKey(const uint8_t* data, int32_t length);
    virtual ~QDXKey();

    QDXKey(const QDXKey&) = delete;
    QDXKey& operator=(const QDXKey&) = delete;

    int32_t length() const { return m_length; }
    const uint8_t* data() const { return m_data.get(); }

private:
    int32_t m_length { 0 };
    std::unique_ptr<uint8_t[]> m_data;
};
