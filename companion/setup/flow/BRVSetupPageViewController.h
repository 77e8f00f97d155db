#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {
class Label;
class View;
}

// The base of most setup pages: a centred title whose first baseline sits at a fixed height per screen class,
// and a content view the page fills. The page is its own view controller in the flow.
class BRVSetupPageViewController : public vyra::ViewController, public BRVGandleController {
public:
    BRVSetupPageViewController();
    std::string className() const override { return "BRVSetupPageViewController"; }

    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Call after the title text changes.
    void updateTitleLabel();
    // The title label's frame; zero before the view is loaded.
    vyra::Rect computedTitleFrame() const;
    // YES when the content sits in a scroll view already inset below the bars (the title then moves up 64 points).
    virtual bool contentViewIsInAdjustedScrollView() const { return false; }
    // Made on first use, with the page view's bounds; holds the title label from then on.
    std::shared_ptr<vyra::View> contentView();
    virtual std::optional<std::string> titleString() const { return std::nullopt; }

    std::shared_ptr<vyra::Label> titleLabel() const { return m_titleLabel; }

private:
    std::shared_ptr<vyra::View> m_contentView;
    std::shared_ptr<vyra::Label> m_titleLabel;
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
};
