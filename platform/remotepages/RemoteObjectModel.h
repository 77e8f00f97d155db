#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/remotepages/RemotePage.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {

class NavigationController;
class RemoteObjectModel;
class RemotePageStyle;
class ViewController;

// What the owner of an object model hears. All optional.
class RemoteObjectModelDelegate {
public:
    virtual ~RemoteObjectModelDelegate() = default;
    // A button (an element or bar button) with that name was pressed on `page`.
    virtual void objectModelPressedButtonAttributes(RemoteObjectModel&, const std::string& /*name*/, RemotePage&) { }
    // A link was pressed: its absolute URL and the HTTP method it names ("" when none).
    virtual void objectModelPressedLinkHttpMethod(
        RemoteObjectModel&, const std::string& /*url*/, const std::string& /*method*/)
    {
    }
    // The user went back from a page of the model.
    virtual void objectModelDidNavigateBack(RemoteObjectModel&) { }
    // The view controller the model's pages are shown in (a navigation controller).
    virtual std::shared_ptr<ViewController> parentViewControllerForObjectModel(RemoteObjectModel&) { return nullptr; }
};

// One document of the page format: its pages, client info and postback data.
class RemoteObjectModel : public Object {
public:
    // None (and `error` set) when the document is not of the format.
    static std::shared_ptr<RemoteObjectModel> createWithDocument(
        const Value& document, const std::string& sourceUrl, Error* error = nullptr);
    std::string className() const override { return "RemoteObjectModel"; }

    const std::string& sourceUrl() const { return m_sourceUrl; }
    const Dictionary& clientInfo() const { return m_clientInfo; }
    // The property-list form of the document's postback dictionary; empty when it has none.
    const Data& postbackData() const { return m_postbackData; }
    // Value of the document's action key ("push" when absent).
    const std::string& action() const { return m_action; }

    const std::vector<RemotePagePtr>& allPages() const { return m_pages; }
    std::vector<RemotePagePtr> defaultPages() const;
    // The pages shown so far, in order (the first default page once presented).
    const std::vector<RemotePagePtr>& displayedPages() const { return m_displayedPages; }
    // The last displayed page, or the first default page before any was shown.
    RemotePagePtr visiblePage() const;

    std::shared_ptr<RemoteObjectModelDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RemoteObjectModelDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<RemotePageStyle> style() const { return m_style; }
    void setStyle(std::shared_ptr<RemotePageStyle> style);

    // Pushes the first default page onto the navigation controller the delegate names.
    void presentInParentViewControllerAnimated(bool animated);
    // Records a page shown by its owner (a caller that pushes the page itself).
    void noteDisplayedPage(const RemotePagePtr& page);

    // Called by the pages.
    void pageDidPressElement(RemotePage& page, const RemotePageElement& element);
    void pageDidPressBarButton(RemotePage& page, const std::string& name);

private:
    std::string m_sourceUrl;
    Dictionary m_clientInfo;
    Data m_postbackData;
    std::string m_action = "push";
    std::vector<RemotePagePtr> m_pages;
    std::vector<RemotePagePtr> m_displayedPages;
    std::weak_ptr<RemoteObjectModelDelegate> m_delegate;
    std::shared_ptr<RemotePageStyle> m_style;
};

using RemoteObjectModelPtr = std::shared_ptr<RemoteObjectModel>;

}
