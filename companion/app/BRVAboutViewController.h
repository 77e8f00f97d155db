#pragma once

#include "companion/setup/flow/BRVSetupPageViewController.h"
#include "platform/ui/Image.h"

#include <memory>
#include <optional>
#include <string>

// A page that explains an opt-in choice, presented over the setup flow and closed with its Done button.
class BRVAboutViewController : public BRVSetupPageViewController {
public:
    BRVAboutViewController();
    std::string className() const override { return "BRVAboutViewController"; }

    // Wraps the page in a navigation controller over the full screen and presents it.
    void presentWithController(const std::shared_ptr<vyra::ViewController>& presenter);
    void donePressed();

    std::optional<std::string> titleString() const override { return m_titleString; }
    void setTitleString(std::optional<std::string> title)
    {
        m_titleString = std::move(title);
        updateTitleLabel();
    }
    vyra::ImagePtr headerGlyph() const { return m_headerGlyph; }
    void setHeaderGlyph(vyra::ImagePtr glyph) { m_headerGlyph = std::move(glyph); }

    unsigned supportedInterfaceOrientations() const override;

private:
    std::optional<std::string> m_titleString;
    vyra::ImagePtr m_headerGlyph;
};
