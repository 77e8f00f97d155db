/*
 * Shows one page of a remote document as a scrolling column: the title, then one view per element.
 * viewDidLoad builds the views, viewDidLayoutSubviews stacks them, and presses go by way of the
 * page to its object model. Element views are made in the order of the elements, so one index
 * serves both lists, and styling and presses rely on that. A style can arrive before or after the
 * view is loaded, since it is kept and applied again at load.
 */
#include "platform/remotepages/RemotePage.h"

#include "platform/remotepages/RemoteObjectModel.h"
#include "platform/remotepages/RemotePageStyle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"

#include <limits>

namespace vyra {

namespace {

constexpr double kMargin = 16;
constexpr double kGap = 12;

}

RemotePage::RemotePage() = default;

// The spinner takes the right bar button's place until stopActivityIndicator() puts the button
// back. The indicator view is made once and reused, while each start wraps it in a new bar item.
void RemotePage::startActivityIndicator()
{
    m_activityRunning = true;
    if (!m_activity) {
        m_activity = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
        m_activity->setFrame({ 0, 0, 20, 20 });
    }
    m_activity->startAnimating();
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(m_activity), true);
}

void RemotePage::stopActivityIndicator()
{
    // A stop without a start must not replace the current right bar item.
    if (!m_activityRunning)
        return;
    m_activityRunning = false;
    if (m_activity)
        m_activity->stopAnimating();
    // Rebuilds the page's own button from its description; a page without one gets an empty slot.
    navigationItem()->setRightBarButtonItem(
        m_rightButton ? barItem(*m_rightButton, BarButtonItemStyle::Done) : nullptr, true);
}

std::shared_ptr<BarButtonItem> RemotePage::barItem(const RemotePageBarButton& button, BarButtonItemStyle style)
{
    // The page owns the navigation item that holds this bar item, so a strong reference in the
    // handler would form a cycle and keep the page alive for good. The button is captured by value
    // and does not depend on the caller's reference.
    std::weak_ptr<RemotePage> weak = std::static_pointer_cast<RemotePage>(shared_from_this());
    auto item = std::make_shared<BarButtonItem>(button.title, style, [weak, button](BarButtonItem&) {
        if (auto self = weak.lock())
            self->pressBarButton(button);
    });
    item->setAccessibilityIdentifier(button.name);
    return item;
}

void RemotePage::applyStyle(const RemotePageStyle& given)
{
    // `given` may be the style this page keeps: copy it before replacing that.
    auto kept = std::make_shared<RemotePageStyle>(given);
    m_style = kept;
    const RemotePageStyle& style = *kept;
    // Before the view is loaded the style is only stored; viewDidLoad applies it later.
    if (!isViewLoaded())
        return;
    view()->setBackgroundColor(style.backgroundColor);
    if (m_titleLabel)
        m_titleLabel->setTextColor(style.textColor);
    // Pairs each view with the element of the same index, and the double bound keeps both lookups
    // in range if the lists differ in length.
    for (size_t i = 0; i < m_elementViews.size() && i < m_elements.size(); ++i) {
        auto& element = m_elements[i];
        if (auto label = std::dynamic_pointer_cast<Label>(m_elementViews[i]))
            label->setTextColor(
                element.type == RemotePageElement::Type::Detail ? style.detailTextColor : style.textColor);
        else if (auto button = std::dynamic_pointer_cast<Button>(m_elementViews[i]))
            button->setTitleColor(style.linkColor);
    }
}

void RemotePage::viewDidLoad()
{
    setTitle(m_pageTitle);
    m_scroller = std::make_shared<ScrollView>(view()->bounds());
    view()->addSubview(m_scroller);
    m_titleLabel = std::make_shared<Label>(Rect {});
    m_titleLabel->setFont(Font::boldSystemFont(22));
    // Zero lines means no limit, so long titles wrap instead of being cut off.
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setText(m_pageTitle);
    m_scroller->addSubview(m_titleLabel);

    std::weak_ptr<RemotePage> weak = std::static_pointer_cast<RemotePage>(shared_from_this());
    for (size_t i = 0; i < m_elements.size(); ++i) {
        auto& element = m_elements[i];
        std::shared_ptr<View> elementView;
        switch (element.type) {
        case RemotePageElement::Type::Text:
        case RemotePageElement::Type::Detail:
        case RemotePageElement::Type::Html: {
            auto label = std::make_shared<Label>(Rect {});
            label->setNumberOfLines(0);
            label->setFont(Font::systemFont(element.type == RemotePageElement::Type::Detail ? 13 : 15));
            label->setText(element.type == RemotePageElement::Type::Html ? WebView::plainTextFromHTML(element.html)
                                                                         : element.text);
            elementView = label;
            break;
        }
        case RemotePageElement::Type::Link:
        case RemotePageElement::Type::Button: {
            auto button = Button::buttonWithType(ButtonType::System);
            button->setTitle(element.text);
            // An element without a name is identified by its URL.
            button->setAccessibilityIdentifier(element.name.empty() ? element.url : element.name);
            // Captures the index, not the element, and a weak page: a press after the page is gone
            // does nothing, and pressElement() checks the index again.
            button->addAction(
                [weak, i](Control&) {
                    if (auto self = weak.lock())
                        self->pressElement(i);
                },
                ControlEvents::kTouchUpInside);
            elementView = button;
            break;
        }
        }
        m_elementViews.push_back(elementView);
        m_scroller->addSubview(elementView);
    }
    if (m_leftButton)
        navigationItem()->setLeftBarButtonItem(barItem(*m_leftButton, BarButtonItemStyle::Plain));
    if (m_rightButton)
        navigationItem()->setRightBarButtonItem(barItem(*m_rightButton, BarButtonItemStyle::Done));
    // Comes last because it colours the views created above.
    if (m_style)
        applyStyle(*m_style);
}

void RemotePage::viewDidLayoutSubviews()
{
    // Layout can run only after viewDidLoad has made the scroller and the title label.
    if (!m_scroller)
        return;
    auto bounds = view()->bounds();
    m_scroller->setFrame(bounds);
    double width = bounds.width() - 2 * kMargin;
    // Starts at 76. With a title 30 high and one element 20 high, the title sits at 76, the
    // element at 76 + 30 + 12 = 118, and y ends at 150.
    double y = 64 + kGap;
    auto place = [&](const std::shared_ptr<View>& subview) {
        // The width is fixed and the height unbounded, so each view reports the height it needs
        // once its text has wrapped.
        Size size = subview->sizeThatFits({ width, std::numeric_limits<double>::max() });
        subview->setFrame({ kMargin, y, width, size.height });
        y += size.height + kGap;
    };
    place(m_titleLabel);
    for (auto& subview : m_elementViews)
        place(subview);
    // y already includes the gap after the last view, which leaves that much space at the bottom
    // of the content.
    m_scroller->setContentSize({ bounds.width(), y });
}

void RemotePage::pressElement(size_t index)
{
    auto model = objectModel();
    // The model may be gone while the page is still on screen; the press is then dropped.
    if (!model || index >= m_elements.size())
        return;
    model->pageDidPressElement(*this, m_elements[index]);
}

void RemotePage::pressBarButton(const RemotePageBarButton& button)
{
    if (auto model = objectModel())
        model->pageDidPressBarButton(*this, button.name);
}

}
