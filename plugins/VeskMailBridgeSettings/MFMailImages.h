#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

// Small images the mail pages draw themselves.
namespace MFMailImages {

// The stand-alone indicator dot (unread, colour flag), 10 points, in one colour.
vyra::ImagePtr indicatorDot(vyra::Color color);
// The check mark of a chosen row, 14 points.
vyra::ImagePtr checkmark(vyra::Color color);
// A bundle image re-tinted; none when the bundle lacks it.
vyra::ImagePtr tintedBundleImage(const char* name, vyra::Color color);

}
