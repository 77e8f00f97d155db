#include "plugins/QJSettings/QJFriendCell.h"

#include "plugins/QJSettings/QJSettingsController.h"

using namespace vyra;

QJFriendCell::QJFriendCell()
    : ListTableCell(CellType::StaticText, "QJFriendCell")
{
    // The text starts at padding + indicator + padding (62); the default inset is the list's 15.
    setIndentationWidth(positionIndicatorPadding + positionIndicatorSize + positionIndicatorPadding - 15);
    setIndentationLevel(1);
    setSeparatorInset(EdgeInsets { 0, 47, 0, 0 });
}
