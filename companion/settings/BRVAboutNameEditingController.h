#pragma once

#include "platform/ui/ListController.h"

// Edits the watch's name: one text row bound to the about pane, which renames the watch.
class BRVAboutNameEditingController : public vyra::ListController {
public:
    std::string className() const override { return "BRVAboutNameEditingController"; }

    vyra::SpecifierList specifiers() override;
    const vyra::SpecifierPtr& textSpecifier() const { return m_textSpecifier; }
    bool shouldSelectResponderOnAppearance() const { return true; }
    bool canBeShownFromSuspendedState() const { return false; }
    void viewWillDisappear(bool animated) override;

private:
    vyra::SpecifierPtr m_textSpecifier;
};
