#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Specifier.h"

namespace vyra {

// A view a group row names as its footer view class ("footerViewClass"): the list makes it by class name and
// hands it the group row; its height comes from preferredHeightForWidth.
class ListHeaderFooterView {
public:
    virtual ~ListHeaderFooterView() = default;
    virtual void initWithSpecifier(const SpecifierPtr& group) = 0;
    virtual double preferredHeightForWidth(double width) = 0;
};

// The list's table metrics that such views lay out with.
namespace ListMetrics {
inline constexpr EdgeInsets kTextViewInsets { 8, 0, 8, 0 };
inline constexpr double kFooterTopMargin = 7;
inline constexpr double kFooterBottomMargin = 7;
inline constexpr double kCellLeftMargin = 15;
inline constexpr double kCellRightMargin = 15;
}

}
