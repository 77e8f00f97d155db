/*
 * Builds an icon field in a window for tests and tells them where its cells and icons lie. The
 * constructor turns the cells into a graph and, unless the options are zero, builds the field at
 * once. A test that passes zero must call makeField before either point helper, since both go
 * through the field.
 */
#include "layout-editor/tests/FieldTestSupport.h"

namespace layouttest {

std::vector<MRW::Hex> cellsWithin(int32_t rings)
{
    std::vector<MRW::Hex> cells;
    // The square of q and r also holds cells too far out: with rings 2 it has 25 pairs, and (2, 2)
    // at distance 4 is among the 6 dropped.
    for (int32_t q = -rings; q <= rings; ++q) {
        for (int32_t r = -rings; r <= rings; ++r) {
            if (MRW::distanceFromCenter({ q, r }) <= rings)
                cells.push_back({ q, r });
        }
    }
    return cells;
}

MRWUIHexIconViewPtr TestIconFactory::createIconViewWithBundleIdentifier(const std::string& bundleIdentifier)
{
    if (missing.count(bundleIdentifier))
        return nullptr;
    return std::make_shared<MRWUILayoutIconView>(vyra::Rect(0, 0, 40, 40));
}

FieldTest::FieldTest(std::vector<MRW::Hex> cells, uint32_t options)
    : m_graph(graphWithCells(cells))
{
    if (options)
        makeField(options);
}

void FieldTest::makeField(uint32_t options)
{
    // A second call replaces the field, so the old one must leave the window first.
    if (m_field)
        m_field->removeFromSuperview();
    m_field = MRWUIFieldOfIconsView::create(m_window->bounds(), m_graph, m_factory, options);
    m_field->setActionDelegate(m_actions);
    m_window->addSubview(m_field);
    m_window->layoutNow();
}

vyra::Point FieldTest::windowPointOfHex(MRW::Hex hex) const
{
    auto a = m_field->layout()->layoutAttributesForItemAtHex(hex);
    return m_field->contentView()->convertPointToView({ a.x, a.y }, nullptr);
}

vyra::Point FieldTest::iconCentreInField(const std::string& bundleIdentifier) const
{
    auto view = m_field->iconViewForBundleIdentifier(bundleIdentifier);
    return m_field->contentView()->convertPointToView(view->center(), m_field.get());
}

}
