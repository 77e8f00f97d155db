#pragma once

#include "platform/ui/ListTableCell.h"
#include "plugins/Orlimbe/AccessibilityBridgeBaseController.h"

// The accessibility shortcut page: one checked row among the options of "TripleClickSettings" (each row
// names its option in "tripleClickOption"); the choice is stored as a one-element "TripleClickOptions".
class TripleClickController : public AccessibilityBridgeBaseController {
public:
    std::string className() const override { return "TripleClickController"; }

    vyra::SpecifierList specifiers() override;
    // The stored options; empty when missing or not an array.
    vyra::Array enabledTripleClickSettings() const;
    static int64_t optionFromSpecifierKey(const std::string& text);
    void saveTripleClickOption(int64_t option);
    // Whether the row shows its checkmark.
    bool isOptionRowChecked(const vyra::Specifier& row) const;

    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
};

// An option row: a disabled one shows its accessory dimmed.
class TripleClickCell : public vyra::ListTableCell {
public:
    std::string className() const override { return "TripleClickCell"; }
    void layoutSubviews() override;
};
