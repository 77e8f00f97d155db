#pragma once

#include "platform/ui/ListTableCell.h"

namespace vyra {

// The cell of a storage row: the app's icon, its name and its size on the right. Rows whose icon has not
// arrived yet keep an empty icon's place, so the names of a list line up while the icons load.
class ListUsageCell : public ListTableCell {
public:
    static constexpr double kIconSide = 29;

    ListUsageCell();
    std::string className() const override { return "ListUsageCell"; }

    void refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value) override;
};

}
