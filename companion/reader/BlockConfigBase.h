#pragma once

#include "companion/reader/CancelHook.h"

#include <cstdint>
#include <memory>

// Scale (1..4) and centre of the code in the coordinates of the level of that scale.
struct BlockGeometry {
    uint8_t scale { 0 };
    uint16_t centreX { 0 };
    uint16_t centreY { 0 };
};

// The list of block geometries the frame pipeline tries, and the views of the signal image it gets for each.
class BlockConfigBase {
public:
    virtual ~BlockConfigBase();

    BlockConfigBase(const BlockConfigBase&) = delete;
    BlockConfigBase& operator=(const BlockConfigBase&) = delete;

    virtual int Initialize();
    // The 128x128 detection window of a geometry: top-left pixel, row stride and bytes per pixel.
    virtual int GetDetectWindow(uint32_t index, const uint8_t** window, int16_t* stride, int32_t* bytesPerPixel) = 0;
    // The image the read stage samples for a geometry, with the code's centre in it.
    virtual int GetBlockSource(uint32_t index, const uint8_t** base, int32_t* height, int32_t* width, int32_t* centreX,
        int32_t* centreY, int32_t* bytesPerPixel)
        = 0;
    virtual const BlockGeometry* GetGeometry(uint32_t index) const;
    virtual uint32_t GetGeometryCount() const { return m_geometryCount; }

    bool initialised() const { return m_initialised; }
    uint32_t geometryCapacity() const { return m_geometryCapacity; }
    void setCancelHook(const CancelHook* hook) { m_cancelHook = hook; }

protected:
    BlockConfigBase() = default;

    // False when the record could not be stored.
    bool appendGeometry(const BlockGeometry&);

    const CancelHook* m_cancelHook { nullptr };
    bool m_initialised { false };

private:
    std::unique_ptr<std::unique_ptr<BlockGeometry>[]> m_geometries;
    uint32_t m_geometryCount { 0 };
    uint32_t m_geometryCapacity { 0 };
};
