/*
 * Records the touch-down point before the base class handles the touch, and keeps the icon tap
 * recogniser from blocking the pan.
 */
#include "layout-editor/UI/Vorpa/Views/MRWPanGestureRecognizer.h"

#include "platform/ui/View.h"

vyra::Point MRWPanGestureRecognizer::touchPointInView(const vyra::View* view) const
{
    if (!view)
        return {};
    return view->convertPointFromView(m_touchPoint, nullptr);
}

void MRWPanGestureRecognizer::touchesBegan(const vyra::TouchList& touches)
{
    if (!touches.empty())
        m_touchPoint = touches.front().locationInWindow;
    vyra::PanGestureRecognizer::touchesBegan(touches);
}

bool MRWPanGestureRecognizer::canBePreventedByGestureRecognizer(const vyra::GestureRecognizer& preventing) const
{
    // Compares the reported class name exactly, so a subclass with a name of its own gets the base
    // class's answer.
    if (preventing.className() == "MRWIconTapGestureRecognizer")
        return false;
    return vyra::PanGestureRecognizer::canBePreventedByGestureRecognizer(preventing);
}
