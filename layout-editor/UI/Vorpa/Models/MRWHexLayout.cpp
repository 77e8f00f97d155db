/*
 * Keeps the scroll offset and shifts points by it in single precision, while the cell lookups
 * return default values for subclasses to replace.
 */
#include "layout-editor/UI/Vorpa/Models/MRWHexLayout.h"

#include <cstdio>

void MRWHexLayout::setContentOffset(vyra::Point offset)
{
    m_contentOffset = { static_cast<float>(offset.x), static_cast<float>(offset.y) };
}

MRWHexLayoutAttributes MRWHexLayout::layoutAttributesForItemAtHex(MRW::Hex) const
{
    return {};
}

MRW::Hex MRWHexLayout::hexAtPoint(vyra::Point) const
{
    return {};
}

vyra::Point MRWHexLayout::scrolledPointFromContentPoint(vyra::Point point) const
{
    // The offset is subtracted here and added back by the inverse below: with offset 10, content x
    // 30 becomes 20 and returns to 30.
    return { static_cast<float>(point.x) - static_cast<float>(m_contentOffset.x),
        static_cast<float>(point.y) - static_cast<float>(m_contentOffset.y) };
}

vyra::Point MRWHexLayout::contentPointFromScrolledPoint(vyra::Point point) const
{
    return { static_cast<float>(point.x) + static_cast<float>(m_contentOffset.x),
        static_cast<float>(point.y) + static_cast<float>(m_contentOffset.y) };
}

std::string MRWHexLayout::description() const
{
    // snprintf cuts a longer text to fit and still terminates it.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "<<%s: %p> %.2f%% offset:{%.2f,%.2f}>", className().c_str(),
        static_cast<const void*>(this), static_cast<double>(m_percentComplete), m_contentOffset.x, m_contentOffset.y);
    return buffer;
}
