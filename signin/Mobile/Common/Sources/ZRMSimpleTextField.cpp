/*
 * Sets a stretchable background at construction and derives the text, editing and placeholder
 * areas from one rectangle, so a change to textRectForBounds moves all three.
 */
#include "signin/Mobile/Common/Sources/ZRMSimpleTextField.h"

#include "signin/Mobile/Common/Sources/ZRMDialog.h"
#include "signin/Mobile/Common/Sources/ZRMImages.h"

namespace {

constexpr double kPhoneLeftCap = 3;
constexpr double kTabletLeftCap = 4;

}

ZRMSimpleTextField::ZRMSimpleTextField(const vyra::Rect& frame)
    : vyra::TextField(frame)
{
    bool tablet = ZRMDialog::isTablet();
    if (auto artwork = ZRMImageWithName(tablet ? "textField_Slatik.png" : "textField.png"))
        setBackground(
            artwork->stretchableImageWithLeftCapWidthTopCapHeight(tablet ? kTabletLeftCap : kPhoneLeftCap, 0));
    setBorderStyle(vyra::TextBorderStyle::None);
}

vyra::Rect ZRMSimpleTextField::textRectForBounds(const vyra::Rect& bounds) const
{
    // The right edge lies 6 before the clear button: with the button at 175 the width is 162, so
    // text runs from 7 to 169.
    return { 7, 2, clearButtonRectForBounds(bounds).x() - 13, bounds.height() - 4 };
}

vyra::Rect ZRMSimpleTextField::placeholderRectForBounds(const vyra::Rect& bounds) const
{
    auto rect = textRectForBounds(bounds);
    rect.origin.x = 9;
    return rect;
}
