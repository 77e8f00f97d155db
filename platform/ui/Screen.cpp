/*
 * Keeps one process-wide screen and derives its geometry from the current model. Size is looked up
 * from the model on each call, whereas the scale is stored, so it can be overridden until the next
 * model switch.
 */
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace vyra {

Screen::Screen(Model model)
    : m_model(model)
    , m_scale(scaleForModel(model))
{
}

Screen& Screen::mainScreen()
{
    static Screen screen(Model::Medium);
    return screen;
}

void Screen::setMainScreenModel(Model model)
{
    // Writes into the shared instance, so references already handed out see the new model.
    // Brightness carries over.
    Screen& s = mainScreen();
    s.m_model = model;
    s.m_scale = scaleForModel(model);
}

void Screen::setMainScreenScale(double scale)
{
    mainScreen().m_scale = scale;
}

Rect Screen::applicationFrame() const
{
    Rect b = bounds();
    return { b.x(), b.y() + kStatusBarHeight, b.width(), b.height() - kStatusBarHeight };
}

Screen::Model Screen::modelForHeight(double height)
{
    // Limits are exclusive: 599 is Small, 600 is Medium, 700 is Large. Tablet is never returned.
    if (height < 600)
        return Model::Small;
    if (height < 700)
        return Model::Medium;
    return Model::Large;
}

Size Screen::sizeForModel(Model model)
{
    switch (model) {
    case Model::Small:
        return { 320, 568 };
    case Model::Medium:
        return { 375, 667 };
    case Model::Large:
        return { 414, 736 };
    case Model::Tablet:
        return { 768, 1024 };
    }
    return { 375, 667 };
}

double Screen::scaleForModel(Model model)
{
    return model == Model::Large ? 3 : 2;
}

Rect Screen::bounds() const
{
    return { { 0, 0 }, sizeForModel(m_model) };
}

double Screen::referenceHeight() const
{
    return sizeForModel(m_model).height;
}

void Screen::setBrightness(double brightness)
{
    m_brightness = std::clamp(brightness, 0.0, 1.0);
}

Rect Screen::integralRect(const Rect& rect) const
{
    double s = m_scale;
    // At scale 2, edges 10.3 and 20.1 become 10 and 20.5, a width of 10.5.
    double x0 = std::floor(rect.minX() * s) / s, y0 = std::floor(rect.minY() * s) / s;
    double x1 = std::ceil(rect.maxX() * s) / s, y1 = std::ceil(rect.maxY() * s) / s;
    return { x0, y0, x1 - x0, y1 - y0 };
}

}
