#pragma once

#include "platform/ui/ListController.h"

#include <memory>
#include <string>

// Whether watch apps are installed on the watch by themselves (the add-on installer's always-install
// preference). The pane opens at once with its switch disabled; the installer's answer, or the time-out,
// enables it.
class BRVAutomaticDownloadsController : public vyra::ListController {
public:
    static constexpr const char* kSwitchID = "AUTOMATIC_DOWNLOADS_ID";
    // How long the switch waits for the installer before it shows off.
    static constexpr double kAnswerTimeout = 60;

    static std::shared_ptr<BRVAutomaticDownloadsController> create();
    BRVAutomaticDownloadsController();
    std::string className() const override { return "BRVAutomaticDownloadsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    vyra::Value automaticDownloadsEnabled(vyra::Specifier&);
    void setAutomaticDownloadsEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    bool alwaysInstall() const { return m_alwaysInstall; }
    bool isSwitchEnabled() const { return m_switchEnabled; }

private:
    void handleAnswer(bool alwaysInstall);
    void enableSwitch();
    bool m_alwaysInstall = false;
    bool m_switchEnabled = false;
    bool m_userChanged = false;
};
