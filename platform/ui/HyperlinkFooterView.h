#pragma once

#include "platform/ui/Specifier.h"
#include "platform/ui/View.h"

#include <functional>

namespace vyra {

class Button;
class Label;

// A group footer whose text holds a link: the text in the footer colour, the link part tappable (it carries
// the link text as its accessibility label, so it can be found and tapped like any button).
class HyperlinkFooterView : public View {
public:
    explicit HyperlinkFooterView(const Specifier::HyperlinkFooter& footer);
    std::string className() const override { return "HyperlinkFooterView"; }

    const Specifier::HyperlinkFooter& footer() const { return m_footer; }
    std::string linkText() const;
    // The text in `textColor`, its link part in `linkColor`.
    void setColors(Color textColor, Color linkColor);
    void setLinkAction(std::function<void()> action);
    std::shared_ptr<Label> label() const { return m_label; }
    std::shared_ptr<Button> linkButton() const { return m_link; }

    double preferredHeightForWidth(double width) const;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

    // Opens a URL through the running application (nothing without one).
    static void openURL(const std::string& url);

private:
    void ensureSubviews();

    Specifier::HyperlinkFooter m_footer;
    std::shared_ptr<Label> m_label;
    std::shared_ptr<Button> m_link;
    std::function<void()> m_action;
};

}
