#pragma once

#include <string>
#include <string_view>

namespace vyra {

// A settings page whose scroll position a recorded settings position can name and bring back: its vertical
// offset now, and the offset or row it should show the next time it lays its content out.
class ScrollOffsetRestoring {
public:
    virtual ~ScrollOffsetRestoring() = default;

    virtual double verticalContentOffset() = 0;
    // Applied at once when the content is loaded, else when the page next appears.
    virtual void setDesiredVerticalContentOffset(double offset) = 0;
    // The row (by identifier) to bring into view when the page next appears.
    virtual void setDesiredScrollTargetSpecifierID(const std::string& identifier) = 0;
};

// What a settings position says of one page: "id#offset". The offset item is the text after the last "#"
// (a number, or the identifier of a row to scroll to); the offset value is that text's number (0 when none).
struct ObjectOffsetPair {
    std::string object;
    std::string offsetItem;
    double offsetValue = 0;
    // Whether the offset item is a number as a whole.
    bool offsetIsNumber = false;

    static ObjectOffsetPair split(std::string_view text);
};

}
