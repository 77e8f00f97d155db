/*
 * Converts a touch's current and previous window locations into a view's coordinates; a null view
 * gets the window location back unchanged.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace vyra {

Point Touch::locationInView(const View* view) const
{
    if (!view)
        return locationInWindow;
    return view->convertPointFromView(locationInWindow, nullptr);
}

Point Touch::previousLocationInView(const View* view) const
{
    if (!view)
        return previousLocationInWindow;
    return view->convertPointFromView(previousLocationInWindow, nullptr);
}

}
