#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"

#include <memory>

namespace vyra {

class RemotePage;

// The look of server-described pages: colours of the page, its texts and its links. Callers subclass it to
// give the pages their own look; applying a style to an object model restyles every page of it.
class RemotePageStyle : public Object {
public:
    std::string className() const override { return "RemotePageStyle"; }

    Color backgroundColor = Color::whiteColor();
    Color textColor = Color::black();
    Color detailTextColor = Color::rgb255(142, 142, 147);
    Color linkColor = Color::rgb255(0, 122, 255);

    virtual void applyToPage(RemotePage& page) const;
};

using RemotePageStylePtr = std::shared_ptr<RemotePageStyle>;

}
