#pragma once

#include "platform/ui/ListController.h"
#include "platform/ui/TextField.h"

// Edits the watch's name: one text row bound to the about pane, which renames the watch. The field takes focus
// when the page shows, and return ends the edit and closes the page.
class BRVAboutNameEditingController : public vyra::ListController, public vyra::TextFieldDelegate {
public:
    std::string className() const override { return "BRVAboutNameEditingController"; }

    vyra::SpecifierList specifiers() override;
    const vyra::SpecifierPtr& textSpecifier() const { return m_textSpecifier; }
    bool shouldSelectResponderOnAppearance() const { return true; }
    // The page is not kept when the app records its settings position while it is on top.
    bool canBeShownFromSuspendedState() const override { return false; }

    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void viewDidAppear(bool animated) override;
    // The app going to the background ends the edit, which renames the watch.
    void suspend() override;
    void viewWillDisappear(bool animated) override;
    bool textFieldShouldReturn(vyra::TextField& field) override;

    std::shared_ptr<vyra::TextField> nameField() const { return m_field.lock(); }

private:
    // Ends the edit, which hands the text to the setter once.
    void endEditing();

    vyra::SpecifierPtr m_textSpecifier;
    std::weak_ptr<vyra::TextField> m_field;
};
