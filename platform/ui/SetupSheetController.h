#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/Specifier.h"

#include <memory>
#include <string>

namespace vyra {

// A sheet that edits one setting of the page that shows it: a navigation stack presented from that page,
// with Cancel (nothing is applied) and Done (commit()) on its first page. Usage:
//
//     auto sheet = std::make_shared<MySheet>();
//     sheet->setParentController(page);
//     sheet->setSpecifier(row);
//     sheet->showFrom(*page);
//
// Subclasses build the first page in setupController() and apply what was chosen in commit().
class SetupSheetController : public NavigationController {
public:
    std::string className() const override { return "SetupSheetController"; }

    std::shared_ptr<ViewController> parentController() const { return m_parent.lock(); }
    void setParentController(const std::shared_ptr<ViewController>& parent) { m_parent = parent; }
    SpecifierPtr specifier() const { return m_specifier; }
    void setSpecifier(const SpecifierPtr& specifier) { m_specifier = specifier; }

    // Builds the first page (once) and presents the sheet from `presenter`.
    void showFrom(ViewController& presenter);
    // Shows the first page; subclasses push theirs.
    virtual void setupController() { }
    // Done: the base only dismisses the sheet.
    virtual void commit();
    // Cancel: dismisses the sheet, nothing applied.
    virtual void cancel();
    // Which languages a language list inside the sheet offers: the official ones, or every one.
    virtual bool useOfficialLanguages() const { return false; }
    // A language list inside the sheet reports the user's pick here.
    virtual void setLanguageSpecifier(const std::string&, const SpecifierPtr&) { }

private:
    void installButtons();
    std::weak_ptr<ViewController> m_parent;
    SpecifierPtr m_specifier;
    bool m_setUp = false;
};

}
