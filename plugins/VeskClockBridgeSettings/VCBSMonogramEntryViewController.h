#pragma once

#include "platform/ui/ListController.h"
#include "platform/ui/TextField.h"

// The watch face's monogram: one text row, cut to four letters and upper-cased when editing ends.
class VCBSMonogramEntryViewController : public vyra::ListController, public vyra::TextFieldDelegate {
public:
    std::string className() const override { return "VCBSMonogramEntryViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView& tableView, const vyra::IndexPath& indexPath) override;
    void returnPressedAtEnd();

    bool textFieldShouldChangeCharactersInRangeReplacementString(
        vyra::TextField&, vyra::TextRange, const std::string& replacement) override;
    void textFieldDidEndEditing(vyra::TextField& field) override;

    void setCustomMonogram(const vyra::Value& text, vyra::Specifier& row);
    vyra::Value customMonogram(vyra::Specifier& row);
    std::shared_ptr<vyra::TextField> monogramEntry() const { return m_monogramEntry.lock(); }

private:
    void resetEntryField();

    std::weak_ptr<vyra::TextField> m_monogramEntry;
    vyra::SpecifierPtr m_entryRow;
};
