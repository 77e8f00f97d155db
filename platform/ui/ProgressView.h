/*
 * Declares a progress bar with optional colours for its two parts. The stored progress drives both
 * the drawing and the text line, while the colours stay unset until a caller or an appearance
 * gives them.
 */
#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace vyra {

enum class ProgressViewStyle { Default, Bar };

// A bar filled to its progress (0...1).
class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
    std::string className() const override { return "ProgressView"; }

    ProgressViewStyle style() const { return m_style; }
    double progress() const { return m_progress; }
    void setProgress(double progress, bool animated = false);
    std::optional<Color> progressTintColor() const { return m_progressTintColor; }
    void setProgressTintColor(std::optional<Color> color) { m_progressTintColor = color; }
    std::optional<Color> trackTintColor() const { return m_trackTintColor; }
    void setTrackTintColor(std::optional<Color> color) { m_trackTintColor = color; }

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;
    void applyAppearance(const AppearanceSettings& settings) override;

private:
    ProgressViewStyle m_style;
    // A fraction, clamped by setProgress, so that drawing and the text line use it without
    // checking the range again.
    double m_progress = 0;
    // Unset means that drawRect falls back to the view's tint colour.
    std::optional<Color> m_progressTintColor;
    // Unset means that drawRect uses its own light grey.
    std::optional<Color> m_trackTintColor;
};

}
