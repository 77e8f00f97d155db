#pragma once

#include "companion/setup/flow/BRVSetupPageViewController.h"

namespace vyra {
class ActivityIndicatorView;
}

// Shown while the paired-watch registry is busy (still unpairing an earlier watch): a title, a header, a
// spinner and an activity line.
class BRVUnpairingViewController : public BRVSetupPageViewController {
public:
    BRVUnpairingViewController();
    std::string className() const override { return "BRVUnpairingViewController"; }

    std::optional<std::string> titleString() const override { return m_titleString; }
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Presents the page in its own navigation controller over `controller`, without animation.
    void presentWithController(const std::shared_ptr<vyra::ViewController>& controller);

    std::shared_ptr<vyra::Label> headerLabel() const { return m_headerLabel; }
    std::shared_ptr<vyra::Label> activityLabel() const { return m_activityLabel; }

private:
    std::string m_titleString;
    std::shared_ptr<vyra::Label> m_headerLabel;
    std::shared_ptr<vyra::Label> m_activityLabel;
    std::shared_ptr<vyra::ActivityIndicatorView> m_activityIndicator;
};
