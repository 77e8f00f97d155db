/*
 * Draws a row of wheels and moves them by taps, with counts from the data source and titles from
 * the delegate. m_selected holds one row per component, and syncSelection refits it to the current
 * counts on a reload, a new data source or a selection. A tap passes from touchesEnded to
 * userSelectRowInComponent, which selects and then tells the delegate, while selectRowInComponent
 * alone stays silent.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace vyra {

PickerView::PickerView()
    : View(Rect(0, 0, 320, kHeight))
{
    setOpaque(false);
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    syncSelection();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    setNeedsDisplay();
}

long PickerView::numberOfComponents() const
{
    auto ds = m_dataSource.lock();
    // A missing data source or a negative count reads as zero. The const_cast is needed because
    // the callback takes a non-const picker.
    return ds ? std::max<long>(0, ds->numberOfComponentsInPickerView(const_cast<PickerView&>(*this))) : 0;
}

long PickerView::numberOfRowsInComponent(long component) const
{
    auto ds = m_dataSource.lock();
    if (!ds || component < 0 || component >= numberOfComponents())
        return 0;
    return std::max<long>(0, ds->pickerViewNumberOfRowsInComponent(const_cast<PickerView&>(*this), component));
}

// New components start at row 0, surplus ones are dropped and a row past the end moves to the last
// one. With 3 rows a stored 5 becomes 2; with no rows it becomes -1, and returns to 0 once rows
// appear.
void PickerView::syncSelection()
{
    long count = numberOfComponents();
    m_selected.resize(static_cast<size_t>(count), 0);
    for (long c = 0; c < count; ++c) {
        long rows = numberOfRowsInComponent(c);
        auto& sel = m_selected[static_cast<size_t>(c)];
        sel = rows == 0 ? -1 : std::clamp<long>(sel < 0 ? 0 : sel, 0, rows - 1);
    }
    setNeedsDisplay();
}

void PickerView::reloadAllComponents()
{
    syncSelection();
}

// The component number is ignored: all wheels are refitted.
void PickerView::reloadComponent(long)
{
    syncSelection();
}

long PickerView::selectedRowInComponent(long component) const
{
    if (component < 0 || component >= static_cast<long>(m_selected.size()))
        return -1;
    return m_selected[static_cast<size_t>(component)];
}

void PickerView::selectRowInComponent(long row, long component, bool)
{
    // Runs before the range check so that m_selected has an entry for each current component.
    syncSelection();
    if (component < 0 || component >= static_cast<long>(m_selected.size()))
        return;
    long rows = numberOfRowsInComponent(component);
    if (rows == 0)
        return;
    // A row out of range selects the nearest end instead of being refused.
    m_selected[static_cast<size_t>(component)] = std::clamp<long>(row, 0, rows - 1);
    setNeedsDisplay();
}

void PickerView::userSelectRowInComponent(long row, long component)
{
    selectRowInComponent(row, component);
    // Reports the row read back after clamping, not the one asked for.
    if (auto delegate = m_delegate.lock())
        delegate->pickerViewDidSelectRowInComponent(*this, selectedRowInComponent(component), component);
}

std::string PickerView::titleForRowForComponent(long row, long component) const
{
    auto delegate = m_delegate.lock();
    return delegate ? delegate->pickerViewTitleForRowForComponent(const_cast<PickerView&>(*this), row, component)
                    : std::string();
}

Size PickerView::sizeThatFits(Size size) const
{
    return { size.width > 0 ? size.width : bounds().width(), kHeight };
}

// A tap above or below the middle of a wheel moves that wheel by one row.
void PickerView::touchesEnded(const TouchList& touches)
{
    long count = numberOfComponents();
    if (touches.empty() || count == 0)
        return;
    Point p = touches.front().locationInView(this);
    // Wheels share the width equally: 320 points and 2 components give 160 each, so x = 200 falls
    // in component 1. The clamp keeps a touch on the right edge in the last wheel.
    long component = std::clamp<long>(static_cast<long>(p.x / (bounds().width() / count)), 0, count - 1);
    long row = selectedRowInComponent(component);
    // The middle band is 32 points high, from 92 to 124 at a height of 216, and a tap inside it
    // changes nothing.
    if (p.y < bounds().height() / 2 - 16)
        --row;
    else if (p.y > bounds().height() / 2 + 16)
        ++row;
    else
        return;
    // At the first or last row a tap outward ends here, without a delegate call.
    if (row < 0 || row >= numberOfRowsInComponent(component))
        return;
    userSelectRowInComponent(row, component);
}

void PickerView::drawRect(GraphicsContext& context, const Rect&)
{
    long count = numberOfComponents();
    if (count == 0)
        return;
    Font font = Font::systemFont(21);
    double w = bounds().width() / count, mid = bounds().height() / 2;
    for (long c = 0; c < count; ++c) {
        long sel = selectedRowInComponent(c);
        // Up to three rows show on each side of the selected one, which sits in the middle in
        // black. Rows are 32 points apart, so d = -1 is centred 32 points above it.
        for (long d = -3; d <= 3; ++d) {
            long row = sel + d;
            if (row < 0 || row >= numberOfRowsInComponent(c))
                continue;
            std::string title = titleForRowForComponent(row, c);
            Size s = font.measure(title);
            context.drawText(title, { c * w + (w - s.width) / 2, mid - s.height / 2 + d * 32 }, font,
                d == 0 ? Color::black() : Color::gray());
        }
    }
    context.fillRect({ 0, mid - 16, bounds().width(), 0.5 }, Color::lightGray());
    context.fillRect({ 0, mid + 16, bounds().width(), 0.5 }, Color::lightGray());
}

void PickerView::writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const
{
    if (isHidden() || alpha() <= 0.01 || !convertRectToView(bounds(), nullptr).intersects(visibleInWindow))
        return;
    writer.line(*this, "Picker");
    writer.indent();
    // A wheel without rows is written with an empty text, so the delegate is not asked for the
    // title of row -1.
    for (long c = 0; c < numberOfComponents(); ++c) {
        long sel = selectedRowInComponent(c);
        writer.line(
            *this, "Wheel " + ScreenTextWriter::quoted(sel >= 0 ? titleForRowForComponent(sel, c) : std::string()));
    }
    writer.outdent();
}

}
