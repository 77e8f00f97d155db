#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class ActivityIndicatorView;
class Button;
class Label;
class RemoteObjectModel;
class RemotePageStyle;
class ScrollView;

// One element of a server-described page.
struct RemotePageElement {
    enum class Type { Text, Detail, Html, Link, Button };
    Type type = Type::Text;
    std::string text;
    std::string html;
    // Absolute (resolved against the document's URL) for links.
    std::string url;
    std::string httpMethod;
    std::string name;
};

struct RemotePageBarButton {
    std::string name;
    std::string title;
};

// A server-described page: a title over a column of texts, links and buttons, with optional bar buttons. Links
// and buttons are reported to the page's object model; the page itself loads nothing.
class RemotePage : public ViewController {
public:
    RemotePage();
    std::string className() const override { return "RemotePage"; }

    const std::string& identifier() const { return m_identifier; }
    const std::vector<RemotePageElement>& elements() const { return m_elements; }
    std::shared_ptr<RemoteObjectModel> objectModel() const { return m_objectModel.lock(); }

    // A spinner in the navigation bar while a link of this page loads.
    void startActivityIndicator();
    void stopActivityIndicator();
    bool isActivityIndicatorRunning() const { return m_activityRunning; }

    void applyStyle(const RemotePageStyle& style);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    friend class RemoteObjectModel;
    void pressElement(size_t index);
    void pressBarButton(const RemotePageBarButton& button);
    std::shared_ptr<BarButtonItem> barItem(const RemotePageBarButton& button, BarButtonItemStyle style);

    std::string m_identifier;
    std::string m_pageTitle;
    std::vector<RemotePageElement> m_elements;
    bool m_isDefault = true;
    std::optional<RemotePageBarButton> m_leftButton;
    std::optional<RemotePageBarButton> m_rightButton;
    std::weak_ptr<RemoteObjectModel> m_objectModel;
    bool m_activityRunning = false;
    std::shared_ptr<ActivityIndicatorView> m_activity;
    std::shared_ptr<ScrollView> m_scroller;
    std::shared_ptr<Label> m_titleLabel;
    std::vector<std::shared_ptr<View>> m_elementViews;
    std::shared_ptr<RemotePageStyle> m_style;
};

using RemotePagePtr = std::shared_ptr<RemotePage>;

}
