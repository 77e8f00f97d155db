#pragma once

#include "platform/ui/LanguageSelector.h"
#include "platform/ui/ListController.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

class SetupSheetController;

// The list of languages of a language selector, one checked: the pick made here, else the selector's language
// in use. A pick is reported to the sheet that holds the list (nothing is written until it commits).
class LanguageListController : public ListController {
public:
    static constexpr const char* kLanguageGroupID = "LANGUAGES";
    std::string className() const override { return "LanguageListController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    // The selector whose languages are listed; the base serves the phone's.
    virtual std::shared_ptr<LanguageSelector> languageSelector();
    virtual std::shared_ptr<RegionSelector> localeSelector();
    void setSheet(const std::shared_ptr<SetupSheetController>& sheet) { m_sheet = sheet; }

    SpecifierList specifiers() override;
    void viewWillAppear(bool animated) override;
    virtual void updateNavigationItem();
    std::optional<std::string> pickedLanguage() const { return m_picked; }

    Value selectedLanguage(Specifier&);
    void setSelectedLanguage(const Value& value, Specifier&);

private:
    std::weak_ptr<SetupSheetController> m_sheet;
    std::optional<std::string> m_picked;
};

// The regions of a region selector's locale identifiers by name, the current one checked. A pick writes
// through the selector at once, tells the row that opened the list (its setter, with the region code) and
// goes back.
class RegionListController : public ListController {
public:
    static constexpr const char* kRegionGroupID = "REGIONS";
    std::string className() const override { return "RegionListController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    virtual std::shared_ptr<RegionSelector> localeSelector();
    SpecifierList specifiers() override;

    Value selectedRegion(Specifier&);
    void setSelectedRegion(const Value& value, Specifier&);
};

}
