/*
 * Keeps the growing list of block geometries. Initialize reserves the first slots, and later
 * records are appended behind the ones already there. Each record has its own allocation, so a
 * pointer from GetGeometry stays valid when the slot array is replaced by a larger one.
 */
#include "companion/reader/BlockConfigBase.h"

#include "companion/reader/ReaderResult.h"

#include <new>
#include <utility>

BlockConfigBase::~BlockConfigBase() = default;

namespace {

constexpr uint32_t kInitialGeometryCapacity = 10;

}

int BlockConfigBase::Initialize()
{
    // A repeated call finds the capacity already reached and keeps the stored records.
    if (m_geometryCapacity < kInitialGeometryCapacity) {
        auto grown = std::make_unique<std::unique_ptr<BlockGeometry>[]>(kInitialGeometryCapacity);
        for (uint32_t i = 0; i < m_geometryCount; ++i)
            grown[i] = std::move(m_geometries[i]);
        m_geometries = std::move(grown);
        m_geometryCapacity = kInitialGeometryCapacity;
    }
    m_initialised = true;
    return kReaderSuccess;
}

const BlockGeometry* BlockConfigBase::GetGeometry(uint32_t index) const
{
    if (index >= m_geometryCount)
        return nullptr;
    return m_geometries[index].get();
}

bool BlockConfigBase::appendGeometry(const BlockGeometry& geometry)
{
    // The record is allocated before the array is touched, so failure of either allocation leaves
    // the list as it was.
    auto record = std::unique_ptr<BlockGeometry>(new (std::nothrow) BlockGeometry(geometry));
    if (!record)
        return false;
    if (m_geometryCount == m_geometryCapacity) {
        // Grows by a single slot: a full array of 10 becomes 11, and each append after that moves
        // the list again.
        auto grown = std::unique_ptr<std::unique_ptr<BlockGeometry>[]>(
            new (std::nothrow) std::unique_ptr<BlockGeometry>[m_geometryCapacity + 1]);
        if (!grown)
            return false;
        for (uint32_t i = 0; i < m_geometryCount; ++i)
            grown[i] = std::move(m_geometries[i]);
        m_geometries = std::move(grown);
        m_geometryCapacity += 1;
    }
    m_geometries[m_geometryCount++] = std::move(record);
    return true;
}
