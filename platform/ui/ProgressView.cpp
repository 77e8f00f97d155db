/*
 * Draws a thin horizontal bar as a track with the done part painted over it. Colours come from the
 * view's own settings, which an appearance can fill in, or from defaults chosen at drawing time.
 */
#include "platform/ui/ProgressView.h"

#include "platform/ui/Appearance.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace vyra {

ProgressView::ProgressView(ProgressViewStyle style)
    : View(Rect(0, 0, 150, 2))
    , m_style(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double progress, bool)
{
    // Out-of-range values are pinned: 1.5 is stored as 1 and -0.2 as 0.
    m_progress = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

Size ProgressView::sizeThatFits(Size size) const
{
    // Without a proposed width the current one is kept; the height is 2 either way.
    return { size.width > 0 ? size.width : bounds().width(), 2 };
}

void ProgressView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    context.fillRect(b, m_trackTintColor.value_or(Color::white(0.72)));
    // At 0.4 a bar 150 wide is filled for 60.
    context.fillRect({ 0, 0, b.width() * m_progress, b.height() }, m_progressTintColor.value_or(tintColor()));
}

std::string ProgressView::screenTextLine() const
{
    return "Progress " + std::to_string(static_cast<int>(std::lround(m_progress * 100))) + "%";
}

void ProgressView::applyAppearance(const AppearanceSettings& settings)
{
    View::applyAppearance(settings);
    // A colour the settings lack leaves the view's present one untouched.
    if (auto color = settings.color(AppearanceKey::kProgressTintColor))
        setProgressTintColor(*color);
    if (auto color = settings.color(AppearanceKey::kTrackTintColor))
        setTrackTintColor(*color);
}

}
