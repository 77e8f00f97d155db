#pragma once

#include "companion/setup/flow/BRVSetupPageViewController.h"

#include <optional>
#include <string>

class BRVWatchView;

namespace vyra {
class Button;
class ScrollView;
}

// The base of the opt-in and choice pages: a watch picture, a title, an explanation and two choices (one in
// information-only mode), with optional About and More Options links. The five texts and the confirmed choice
// are the page's own (pure virtual: a page that lacks one does not compile).
class BRVOptinViewController : public BRVSetupPageViewController {
public:
    BRVOptinViewController();
    std::string className() const override { return "BRVOptinViewController"; }

    std::optional<std::string> titleString() const override = 0;
    virtual std::string detailTitleString() const = 0;
    virtual std::string detailString() const = 0;
    virtual std::string suggestedButtonString() const = 0;
    virtual std::string alternateButtonString() const = 0;
    virtual bool legacyButtonStyles() const { return false; }
    virtual std::optional<std::string> aboutButtonString() const { return std::nullopt; }
    virtual std::optional<std::string> moreOptionsButtonString() const { return std::nullopt; }
    // The screen image name of the watch picture.
    virtual std::optional<std::string> imageResource() const { return std::nullopt; }
    // The action of both choice buttons; tell them apart by comparing with suggestedChoiceButton().
    virtual void selecedOptinChoice(const std::shared_ptr<vyra::Button>&) { }
    virtual void selectedAboutDetail(const std::shared_ptr<vyra::Button>&) { }
    virtual void selectedMoreOptions(const std::shared_ptr<vyra::Button>&) { }
    virtual void applyConfirmedOptin(bool choice) = 0;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    virtual void updateLayout();
    virtual double sidePadding() const;
    // Asks to confirm with the texts "<prefix>_ENABLE_ALERT_..." of the "OptinDescriptions" table; OK applies `choice`.
    void showOptinConfirmationAlert(const std::string& prefix, bool choice);

    // Set before the view loads: it decides which buttons exist.
    bool fyiMode() const { return m_fyiMode; }
    void setFyiMode(bool value) { m_fyiMode = value; }

    std::shared_ptr<vyra::Button> suggestedChoiceButton() const { return m_suggestedChoiceButton; }
    std::shared_ptr<vyra::Button> alternateChoiceButton() const { return m_alternateChoiceButton; }
    std::shared_ptr<vyra::Button> moreOptionsButton() const { return m_moreOptionsButton; }
    std::shared_ptr<vyra::Button> aboutButton() const { return m_aboutButton; }
    std::shared_ptr<vyra::ScrollView> scroller() const { return m_scroller; }
    std::shared_ptr<vyra::Label> detailTitleLabel() const { return m_detailTitleLabel; }
    std::shared_ptr<vyra::Label> detailLabel() const { return m_detailLabel; }
    std::shared_ptr<BRVWatchView> watchView() const { return m_watchView; }

private:
    std::shared_ptr<vyra::Button> makeLinkButton(const std::string& title, double textSize);

    std::shared_ptr<vyra::Button> m_suggestedChoiceButton;
    std::shared_ptr<vyra::Button> m_alternateChoiceButton;
    std::shared_ptr<vyra::Button> m_moreOptionsButton;
    std::shared_ptr<vyra::Button> m_aboutButton;
    bool m_fyiMode = false;
    std::shared_ptr<vyra::ScrollView> m_scroller;
    std::shared_ptr<vyra::Label> m_detailTitleLabel;
    std::shared_ptr<vyra::Label> m_detailLabel;
    std::shared_ptr<BRVWatchView> m_watchView;
};
