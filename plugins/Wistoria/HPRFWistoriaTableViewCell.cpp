/*
 * Ties a row's look to its first responder state: becoming first responder tints the value and
 * marks the input as showing, and resigning undoes both, restoring the grey set at construction.
 * Colour and flag change together, so isShowingInput() matches what is drawn.
 */
#include "plugins/Wistoria/HPRFWistoriaTableViewCell.h"

#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"

using namespace vyra;

HPRFWistoriaTableViewCell::HPRFWistoriaTableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    setAccessoryType(TableViewCellAccessoryType::None);
    setEditingAccessoryType(TableViewCellAccessoryType::None);
    setSelectionStyle(TableViewCellSelectionStyle::None);
    textLabel()->setTextColor(Color::whiteColor());
    detailTextLabel()->setTextColor(Color::gray());
}

bool HPRFWistoriaTableViewCell::becomeFirstResponder()
{
    detailTextLabel()->setTextColor(CompanionPalette::tintColor());
    m_showingInput = true;
    return true;
}

bool HPRFWistoriaTableViewCell::resignFirstResponder()
{
    detailTextLabel()->setTextColor(Color::gray());
    m_showingInput = false;
    return true;
}
