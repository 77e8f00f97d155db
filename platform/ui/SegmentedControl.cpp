/*
 * Shows a row of equally wide segments and keeps at most one selected. The same rectangles serve
 * drawing and hit testing, so a tap lands on the segment seen under it. Inserting and removing
 * shift m_selected so that it follows its segment, not its position. Only taps send the
 * value-changed event; setting the selection in code is silent.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace vyra {

SegmentedControl::SegmentedControl()
{
    setOpaque(false);
}

SegmentedControl::SegmentedControl(std::vector<std::string> titles)
{
    setOpaque(false);
    for (auto& t : titles)
        m_segments.push_back({ std::move(t), nullptr, true });
    sizeToFit();
}

void SegmentedControl::insertSegmentWithTitle(std::string title, size_t index, bool)
{
    // An index past the end appends. Inserting at or before the selection moves it along: with
    // segment 1 selected, an insertion at 1 makes it 2.
    index = std::min(index, m_segments.size());
    m_segments.insert(m_segments.begin() + static_cast<long>(index), { std::move(title), nullptr, true });
    if (m_selected >= static_cast<long>(index))
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(ImagePtr image, size_t index, bool)
{
    index = std::min(index, m_segments.size());
    m_segments.insert(m_segments.begin() + static_cast<long>(index), { {}, std::move(image), true });
    if (m_selected >= static_cast<long>(index))
        ++m_selected;
}

void SegmentedControl::removeSegmentAtIndex(size_t index, bool)
{
    if (index >= m_segments.size())
        return;
    m_segments.erase(m_segments.begin() + static_cast<long>(index));
    // Removing the selected segment clears the selection, while removing an earlier one shifts it
    // down: selected 2 becomes 1 when segment 0 goes.
    if (m_selected == static_cast<long>(index))
        m_selected = kNoSegment;
    else if (m_selected > static_cast<long>(index))
        --m_selected;
}

void SegmentedControl::removeAllSegments()
{
    m_segments.clear();
    m_selected = kNoSegment;
}

void SegmentedControl::setTitleForSegmentAtIndex(std::string title, size_t index)
{
    if (index < m_segments.size())
        m_segments[index].title = std::move(title);
}

std::string SegmentedControl::titleForSegmentAtIndex(size_t index) const
{
    return index < m_segments.size() ? m_segments[index].title : std::string();
}

void SegmentedControl::setImageForSegmentAtIndex(ImagePtr image, size_t index)
{
    if (index < m_segments.size())
        m_segments[index].image = std::move(image);
}

ImagePtr SegmentedControl::imageForSegmentAtIndex(size_t index) const
{
    return index < m_segments.size() ? m_segments[index].image : nullptr;
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, size_t index)
{
    if (index < m_segments.size())
        m_segments[index].enabled = enabled;
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t index) const
{
    return index < m_segments.size() && m_segments[index].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(long index)
{
    // An index outside the segments clears the selection instead of being clamped.
    m_selected = index >= 0 && index < static_cast<long>(m_segments.size()) ? index : kNoSegment;
    setNeedsDisplay();
}

Rect SegmentedControl::rectForSegmentAtIndex(size_t index) const
{
    if (m_segments.empty())
        return {};
    // The empty check above prevents a division by zero. At 300 wide with three segments, segment
    // 2 spans 200 to 300.
    double w = bounds().width() / m_segments.size();
    return { w * index, 0, w, bounds().height() };
}

long SegmentedControl::segmentIndexAtPoint(Point point) const
{
    // The first match wins if a point counts as inside two neighbours.
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (rectForSegmentAtIndex(i).contains(point))
            return static_cast<long>(i);
    return kNoSegment;
}

Size SegmentedControl::sizeThatFits(Size) const
{
    double widest = 0;
    Font font = Font::systemFont(13);
    for (auto& s : m_segments)
        widest = std::max(widest, s.image ? s.image->size().width : font.measure(s.title).width);
    // Segments share the width equally, so the widest one sizes them all, with 20 points of
    // padding each. A widest title of 41.2 with three segments gives 183.6, rounded up to 184.
    return { std::ceil((widest + 20) * m_segments.size()), 29 };
}

void SegmentedControl::tapEndedInside(Point point)
{
    long index = segmentIndexAtPoint(point);
    // The index must be tested first, as kNoSegment can't be used to look up a segment.
    if (index == kNoSegment || !m_segments[static_cast<size_t>(index)].enabled)
        return;
    // Tapping the selected segment again sends nothing, except in a momentary control, where each
    // tap on an enabled segment counts.
    if (index == m_selected && !m_momentary)
        return;
    m_selected = m_momentary ? kNoSegment : index;
    setNeedsDisplay();
    if (m_momentary) {
        // A momentary control reports the tapped segment while the actions run.
        m_selected = index;
        sendActionsForControlEvents(ControlEvents::kValueChanged);
        // Cleared only after the actions return, which also discards a selection they made
        // themselves.
        m_selected = kNoSegment;
        return;
    }
    sendActionsForControlEvents(ControlEvents::kValueChanged);
}

void SegmentedControl::drawRect(GraphicsContext& context, const Rect&)
{
    Color tint = tintColor();
    Font font = Font::systemFont(13);
    context.save();
    context.setStrokeColor(tint);
    context.setLineWidth(1);
    // Inset by half the line width so that the one-point border lies wholly inside the bounds.
    context.strokeRect(bounds().insetBy(0.5, 0.5));
    for (size_t i = 0; i < m_segments.size(); ++i) {
        Rect r = rectForSegmentAtIndex(i);
        bool selected = static_cast<long>(i) == m_selected;
        if (selected)
            context.fillRect(r, tint);
        // The first segment needs no divider, as the border already marks its left edge.
        if (i > 0)
            context.strokeLine({ r.x(), 0 }, { r.x(), r.height() });
        Size s = font.measure(m_segments[i].title);
        // Centres the title: 40 points of text in a segment 100 wide starts 30 points in.
        context.drawText(m_segments[i].title, { r.x() + (r.width() - s.width) / 2, (r.height() - s.height) / 2 }, font,
            selected ? Color::whiteColor() : tint);
    }
    context.restore();
}

std::string SegmentedControl::screenTextLine() const
{
    std::string line = "Segments";
    for (size_t i = 0; i < m_segments.size(); ++i) {
        // A segment with no title is written as "(image)". The selected one stands in square
        // brackets and the others are quoted.
        std::string t = m_segments[i].title.empty() ? "(image)" : m_segments[i].title;
        line += " " + (static_cast<long>(i) == m_selected ? "[" + t + "]" : ScreenTextWriter::quoted(t));
    }
    return line;
}

}
