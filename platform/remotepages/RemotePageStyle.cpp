/*
 * Applies a style by handing it to the page's applyStyle().
 */
#include "platform/remotepages/RemotePageStyle.h"

#include "platform/remotepages/RemotePage.h"

namespace vyra {

void RemotePageStyle::applyToPage(RemotePage& page) const
{
    page.applyStyle(*this);
}

}
