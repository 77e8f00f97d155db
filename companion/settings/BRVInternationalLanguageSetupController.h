#pragma once

#include "platform/ui/SetupSheetController.h"

#include <optional>
#include <string>

// The sheet in which the watch's language is picked; nothing is written until Done.
class BRVInternationalLanguageSetupController : public vyra::SetupSheetController {
public:
    std::string className() const override { return "BRVInternationalLanguageSetupController"; }
    bool useOfficialLanguages() const override { return true; }
    vyra::StatusBarStyle preferredStatusBarStyle() const override { return vyra::StatusBarStyle::LightContent; }
    void setupController() override;
    void setLanguageSpecifier(const std::string& language, const vyra::SpecifierPtr&) override
    {
        m_languageToSet = language;
    }
    // Applies the pick through the row's setter on its target (the pane), when there is a pick; then closes.
    void commit() override;
    const std::optional<std::string>& languageToSet() const { return m_languageToSet; }

private:
    std::optional<std::string> m_languageToSet;
};
