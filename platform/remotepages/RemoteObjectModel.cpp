/*
 * Turns a parsed remote page document into a model with its pages, and passes what happens on
 * those pages to the model's delegate. createWithDocument builds everything in one go and links
 * each page back to the model. Presses then travel from page to model to delegate, and do nothing
 * when the delegate is gone. The list of displayed pages decides which page counts as visible, so
 * whoever pushes a page must have it noted there.
 */
#include "platform/remotepages/RemoteObjectModel.h"

#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/Url.h"
#include "platform/remotepages/RemotePageFormat.h"
#include "platform/remotepages/RemotePageStyle.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace vyra {

namespace {

// Names are matched exactly, case included. An unknown name gives nullopt, which makes
// createWithDocument skip that element and keep the rest of the page.
std::optional<RemotePageElement::Type> elementType(const std::string& name)
{
    if (name == "text")
        return RemotePageElement::Type::Text;
    if (name == "detail")
        return RemotePageElement::Type::Detail;
    if (name == "html")
        return RemotePageElement::Type::Html;
    if (name == "link")
        return RemotePageElement::Type::Link;
    if (name == "button")
        return RemotePageElement::Type::Button;
    return std::nullopt;
}

// The name is required because it is what the delegate receives on a press. Without a string name
// there is no button at all, whatever the title says.
std::optional<RemotePageBarButton> barButton(const Value& value)
{
    if (!value.isDictionary() || !value[RemotePageFormat::kNameKey].isString())
        return std::nullopt;
    return RemotePageBarButton { value[RemotePageFormat::kNameKey].string(),
        value[RemotePageFormat::kTitleKey].toString() };
}

}

// Bad input is handled at two levels. A wrong format, missing pages or a page that is not a
// dictionary refuses the whole document, even when earlier pages were already read; an odd element
// or bar button is merely left out.
std::shared_ptr<RemoteObjectModel> RemoteObjectModel::createWithDocument(
    const Value& document, const std::string& sourceUrl, Error* error)
{
    auto refuse = [&](const std::string& why) -> std::shared_ptr<RemoteObjectModel> {
        if (error)
            *error = Error::withDescription("vyra.RemotePageKit", 1, why);
        return nullptr;
    };
    if (!document.isDictionary() || document[RemotePageFormat::kFormatKey].toString() != RemotePageFormat::kFormatName)
        return refuse("not a remote page document");
    auto model = std::make_shared<RemoteObjectModel>();
    model->m_sourceUrl = sourceUrl;
    if (auto* info = document[RemotePageFormat::kClientInfoKey].ifDictionary())
        model->m_clientInfo = *info;
    if (auto& postback = document[RemotePageFormat::kPostbackKey]; postback.isDictionary()) {
        // If serializing fails, the postback data stays empty and the document still loads.
        auto data = PropertyListCodec::serialize(postback, PropertyListCodec::Format::Xml);
        if (data)
            model->m_postbackData = std::move(data.value());
    }
    if (auto& action = document[RemotePageFormat::kActionKey]; action.isString())
        model->m_action = action.string();

    auto* pages = document[RemotePageFormat::kPagesKey].ifArray();
    // Only a missing or mistyped list is refused. An empty array passes and gives a model without
    // pages, which has no visible page and presents nothing.
    if (!pages)
        return refuse("a remote page document without pages");
    for (auto& pageValue : *pages) {
        if (!pageValue.isDictionary())
            return refuse("a page that is not a dictionary");
        auto page = std::make_shared<RemotePage>();
        page->m_identifier = pageValue[RemotePageFormat::kIdentifierKey].toString();
        // The navigation title wins; the plain title is the fallback.
        page->m_pageTitle = pageValue[RemotePageFormat::kNavigationTitleKey].toString(
            pageValue[RemotePageFormat::kTitleKey].toString());
        // A page is a default page unless the document says otherwise.
        page->m_isDefault = pageValue[RemotePageFormat::kDefaultKey].toBool(true);
        if (auto* elements = pageValue[RemotePageFormat::kElementsKey].ifArray()) {
            for (auto& elementValue : *elements) {
                auto type = elementType(elementValue[RemotePageFormat::kTypeKey].toString());
                if (!type)
                    continue;
                RemotePageElement element;
                element.type = *type;
                element.text = elementValue[RemotePageFormat::kTextKey].toString();
                element.html = elementValue[RemotePageFormat::kHtmlKey].toString();
                element.name = elementValue[RemotePageFormat::kNameKey].toString();
                element.httpMethod = elementValue[RemotePageFormat::kHttpMethodKey].toString();
                // A relative URL is resolved against the document's own address. If that fails,
                // the text is kept as written.
                if (auto url = elementValue[RemotePageFormat::kUrlKey].toString(); !url.empty()) {
                    auto resolved = Url::resolve(url, sourceUrl);
                    element.url = resolved ? resolved->absoluteString : url;
                }
                page->m_elements.push_back(std::move(element));
            }
        }
        page->m_leftButton = barButton(pageValue[RemotePageFormat::kLeftButtonKey]);
        page->m_rightButton = barButton(pageValue[RemotePageFormat::kRightButtonKey]);
        // This link is how a page finds the model when something on it is pressed.
        page->m_objectModel = model;
        model->m_pages.push_back(page);
    }
    return model;
}

std::vector<RemotePagePtr> RemoteObjectModel::defaultPages() const
{
    std::vector<RemotePagePtr> pages;
    std::copy_if(
        m_pages.begin(), m_pages.end(), std::back_inserter(pages), [](auto& page) { return page->m_isDefault; });
    return pages;
}

// Null when no page was displayed and none is a default page, so callers must check.
RemotePagePtr RemoteObjectModel::visiblePage() const
{
    if (!m_displayedPages.empty())
        return m_displayedPages.back();
    auto pages = defaultPages();
    return pages.empty() ? nullptr : pages.front();
}

// Reaches all pages, not just the visible one. A null style is stored but leaves the pages with
// the colours they have.
void RemoteObjectModel::setStyle(std::shared_ptr<RemotePageStyle> style)
{
    m_style = std::move(style);
    if (!m_style)
        return;
    for (auto& page : m_pages)
        m_style->applyToPage(*page);
}

// A page already in the list is neither added again nor moved: after A and B, noting A once more
// leaves A, B, and visiblePage() still gives B.
void RemoteObjectModel::noteDisplayedPage(const RemotePagePtr& page)
{
    if (page && std::find(m_displayedPages.begin(), m_displayedPages.end(), page) == m_displayedPages.end())
        m_displayedPages.push_back(page);
}

void RemoteObjectModel::presentInParentViewControllerAnimated(bool animated)
{
    auto delegate = this->delegate();
    auto parent = delegate ? delegate->parentViewControllerForObjectModel(*this) : nullptr;
    // The delegate may name a navigation controller itself or a view controller inside one; the
    // second case is tried only if the cast fails.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(parent);
    if (!navigation && parent)
        navigation = parent->navigationController();
    auto pages = defaultPages();
    if (!navigation || pages.empty())
        return;
    // Noted before the push, so code that runs during the push already sees this page as the
    // visible one.
    noteDisplayedPage(pages.front());
    navigation->pushViewController(pages.front(), animated);
}

void RemoteObjectModel::pageDidPressElement(RemotePage& page, const RemotePageElement& element)
{
    auto delegate = this->delegate();
    if (!delegate)
        return;
    // Keeps the model alive through the delegate call, in which the owner may drop its last
    // reference.
    auto self = std::static_pointer_cast<RemoteObjectModel>(shared_from_this());
    // A link with a URL goes out as a link. A link without one is treated like a button if it has
    // a name, and an element with neither is ignored.
    if (element.type == RemotePageElement::Type::Link && !element.url.empty())
        delegate->objectModelPressedLinkHttpMethod(*self, element.url, element.httpMethod);
    else if (!element.name.empty())
        delegate->objectModelPressedButtonAttributes(*self, element.name, page);
}

void RemoteObjectModel::pageDidPressBarButton(RemotePage& page, const std::string& name)
{
    auto delegate = this->delegate();
    if (!delegate)
        return;
    auto self = std::static_pointer_cast<RemoteObjectModel>(shared_from_this());
    delegate->objectModelPressedButtonAttributes(*self, name, page);
}

}
