#pragma once

#include "platform/ui/ListController.h"
#include "platform/ui/TextField.h"

#include <string_view>

// The one-field page of a watch-face text (monogram, city abbreviation): an untitled group over one editable
// row bound to the subclass's getter and setter. The field refuses characters the face cannot show; when
// editing ends the text is cut and upper-cased, then offered to the row's setter.
class VCBSEntryViewController : public vyra::ListController, public vyra::TextFieldDelegate {
public:
    vyra::SpecifierList specifiers() override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView& tableView, const vyra::IndexPath& indexPath) override;
    void returnPressedAtEnd();
    // The field takes the keyboard as soon as the page shows.
    void viewDidAppear(bool animated) override;
    // Leaving the page ends editing, so what was typed is offered as on return.
    void viewWillDisappear(bool animated) override;

    bool textFieldShouldChangeCharactersInRangeReplacementString(
        vyra::TextField&, vyra::TextRange, const std::string& replacement) override;
    bool textFieldShouldEndEditing(vyra::TextField&) override { return true; }
    // Return ends editing first, so the row only ever hears the normalised text.
    bool textFieldShouldReturn(vyra::TextField&) override;
    void textFieldDidEndEditing(vyra::TextField& field) override;

protected:
    virtual const char* entrySetter() const = 0;
    virtual const char* entryGetter() const = 0;
    virtual size_t entryMaximumLength() const = 0;
    virtual bool containsOnlyValidEntryCharacters(std::string_view text) const = 0;

    std::shared_ptr<vyra::TextField> entryField() const { return m_entryField.lock(); }
    const vyra::SpecifierPtr& entryRow() const { return m_entryRow; }
    // Shows the stored text again (a refused entry must not look saved).
    void resetEntryField();

private:
    std::weak_ptr<vyra::TextField> m_entryField;
    vyra::SpecifierPtr m_entryRow;
};
