#pragma once

#include "platform/ui/LanguageListController.h"

#include <memory>

class BRVInternationalController;

// The language list of the language sheet: the watch's languages, through the pane's writers.
class BRVInternationalLanguageController : public vyra::LanguageListController {
public:
    std::string className() const override { return "BRVInternationalLanguageController"; }
    // The sheet's parent: the pane.
    std::shared_ptr<BRVInternationalController> internationalController() const;
    std::shared_ptr<vyra::LanguageSelector> languageSelector() override;
    std::shared_ptr<vyra::RegionSelector> localeSelector() override;
    void updateNavigationItem() override;
    std::optional<std::string> tableViewTitleForHeaderInSection(vyra::TableView&, long) override
    {
        return std::nullopt;
    }
};

// The region list of the pane: the watch's available regions, written through the pane's region writer.
class BRVLocaleController : public vyra::RegionListController {
public:
    std::string className() const override { return "BRVLocaleController"; }
    std::shared_ptr<vyra::RegionSelector> localeSelector() override;
};
