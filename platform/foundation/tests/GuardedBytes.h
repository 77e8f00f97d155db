#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace vyra::testing {

// A copy of some bytes that ends exactly where an inaccessible page begins, so a decoder that reads even one
// byte past its input faults in every build, with or without a sanitizer.
//
//     GuardedBytes input("k=");
//     StringTables::parse(input.view());   // a read past "=" stops the test here
class GuardedBytes {
public:
    explicit GuardedBytes(std::span<const uint8_t> bytes)
        : m_size(bytes.size())
    {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t dataPages = (bytes.size() + page - 1) / page;
        m_mappedSize = (dataPages + 1) * page;
        void* mapped = mmap(nullptr, m_mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            m_mappedSize = 0;
            return;
        }
        m_mapped = static_cast<uint8_t*>(mapped);
        mprotect(m_mapped + dataPages * page, page, PROT_NONE);
        m_data = m_mapped + dataPages * page - bytes.size();
        if (!bytes.empty())
            std::memcpy(m_data, bytes.data(), bytes.size());
    }
    explicit GuardedBytes(std::string_view text)
        : GuardedBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
    {
    }
    ~GuardedBytes()
    {
        if (m_mapped)
            munmap(m_mapped, m_mappedSize);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // Null when no memory could be mapped.
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    std::string_view view() const { return { reinterpret_cast<const char*>(m_data), m_size }; }

private:
    uint8_t* m_mapped = nullptr;
    size_t m_mappedSize = 0;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}
