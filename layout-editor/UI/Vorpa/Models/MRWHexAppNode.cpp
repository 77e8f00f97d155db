/*
 * Builds app nodes and gives them an identity that rests on the bundle identifier alone: equality
 * and hash ignore the cell, so a dragged node still equals its undragged copy.
 */
#include "layout-editor/UI/Vorpa/Models/MRWHexAppNode.h"

#include <cstdio>
#include <functional>
#include <random>

MRWHexAppNode::MRWHexAppNode()
    : MRWHexAppNode(fakeBundle(), {})
{
}

MRWHexAppNode::MRWHexAppNode(std::string bundleIdentifier, MRW::Hex hex)
    : m_bundleIdentifier(std::move(bundleIdentifier))
    , m_hex(hex)
    , m_savedHex(hex)
{
}

std::string MRWHexAppNode::fakeBundle()
{
    // A version-4 UUID: random bits with the version and variant fields set.
    std::random_device source;
    uint8_t bytes[16];
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(source());
    // Byte 6 gets the high digit 4 and byte 8 the top bits 10, so 0xFF would become 0x4F and 0xBF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    // 32 digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string("com.quelm.unknown.") + text;
}

bool MRWHexAppNode::isEqual(const MRWHexAppNode& other) const
{
    return &other == this || other.m_bundleIdentifier == m_bundleIdentifier;
}

size_t MRWHexAppNode::hash() const
{
    return std::hash<std::string> {}(m_bundleIdentifier);
}

std::string MRWHexAppNode::description() const
{
    return "App: " + m_bundleIdentifier + ": hex: {" + std::to_string(m_hex.q) + ", " + std::to_string(m_hex.r) + "}";
}

std::shared_ptr<MRWHexAppNode> MRWHexAppNode::copy() const
{
    auto node = std::make_shared<MRWHexAppNode>(m_bundleIdentifier, m_hex);
    // The constructor sets both cells to the current one; without this line a copy made during a
    // drag would report moved() as false.
    node->m_savedHex = m_savedHex;
    return node;
}
