#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace vyra {

// The device's display. The main screen is one of the three phone sizes (reference heights 568, 667 and
// 736 points) or the tablet's (768 by 1024 points); tests and the launcher choose which.
class Screen {
public:
    enum class Model { Small, Medium, Large, Tablet };
    // The status bar's height at the top of the screen.
    static constexpr double kStatusBarHeight = 20;

    static Screen& mainScreen();
    // Switches the main screen to a model (bounds and scale).
    static void setMainScreenModel(Model model);
    static Model modelForHeight(double height);

    Model model() const { return m_model; }
    Rect bounds() const;
    // The screen less the status bar.
    Rect applicationFrame() const;
    double scale() const { return m_scale; }
    // Another scale than the model's (older screens had 1); the next model switch sets the model's again.
    static void setMainScreenScale(double scale);
    double nativeScale() const { return m_scale; }
    double brightness() const { return m_brightness; }
    void setBrightness(double brightness);
    // The reference height of the model in portrait (568, 667 or 736).
    double referenceHeight() const;

    static Size sizeForModel(Model model);
    static double scaleForModel(Model model);
    // Rounds a rectangle outwards to whole device pixels.
    Rect integralRect(const Rect& rect) const;

private:
    explicit Screen(Model model);
    Model m_model;
    double m_scale;
    double m_brightness = 0.5;
};

}
