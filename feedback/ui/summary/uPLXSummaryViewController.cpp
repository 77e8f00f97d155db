/*
 * Shows one mailbox item, either as a web page filling the screen or as a scrolling stack of page,
 * action button and answer groups. viewDidLoad builds the views through initializeViews;
 * reloadView then fills them from the current detail item once a refresh succeeded, when the item
 * needs no refresh, or when the text size changes. The predicates read the item afresh on each
 * call and decide which parts appear. The controller refers to its views weakly, so the view tree
 * owns them, and its callbacks refer to the controller weakly. viewDidLoad has to come before
 * reloadView, because it makes the summary that reloadView updates.
 */
#include "feedback/ui/summary/uPLXSummaryViewController.h"

#include "feedback/core/mailboxes/PLXSurvey.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/mailbox/PLXReportFormOpener.h"
#include "feedback/ui/summary/PLXQuestionGroupView.h"
#include "feedback/ui/summary/uPLXStackView.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"

VYRA_REGISTER_CLASS(uPLXSummaryViewController);

namespace {

void addVisualFormat(vyra::View& host, const char* format,
    const std::map<std::string, std::shared_ptr<vyra::View>>& views, const std::map<std::string, double>& metrics = {})
{
    // A format that yields no constraints leaves the host unchanged instead of failing.
    if (auto made = vyra::LayoutConstraint::constraintsWithVisualFormat(format, 0, metrics, views))
        host.addConstraints(*made);
}

}

const vyra::MethodTable& uPLXSummaryViewController::classMethodTable()
{
    // Built on the first call and shared by all instances. The outlet names are the strings a
    // storyboard connects by; nothing else in this class sets m_loadingView, so loadingView() may
    // be null and its callers check.
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("uPLXSummaryViewController");
        t.addOutlet("scrollView", &uPLXSummaryViewController::m_scrollView);
        t.addOutlet("loadingView", &uPLXSummaryViewController::m_loadingView);
        return t;
    }();
    return table;
}

uPLXSummaryViewController::~uPLXSummaryViewController()
{
    // The token is null when the view was never loaded.
    if (m_textSizeObserver)
        m_textSizeObserver->remove();
}

std::optional<std::string> uPLXSummaryViewController::htmlToRender() const
{
    auto item = detailItem();
    auto html = item ? item->htmlToRender() : std::nullopt;
    // An empty page counts as no page, so a caller that has checked showsWebView() may dereference
    // the result.
    if (!html || html->empty())
        return std::nullopt;
    return html;
}

bool uPLXSummaryViewController::showsWebView() const
{
    return htmlToRender().has_value();
}

bool uPLXSummaryViewController::showsWebViewOnly() const
{
    // The preference matters only for an item that has a page; without one the stack layout is
    // used whatever the preference says.
    return showsWebView() && vyra::PrefsDomainStore::standard()->boolForKey(PLXWebViewOverrideKey);
}

bool uPLXSummaryViewController::showsWebDivider() const
{
    auto item = detailItem();
    return item && item->htmlToRender() && item->detailItemFormResponse();
}

bool uPLXSummaryViewController::showsFormResponse() const
{
    auto item = detailItem();
    return item && item->detailItemFormResponse();
}

bool uPLXSummaryViewController::showsActionButton() const
{
    // The cast gives null for an item that is not a survey, which then gets no button.
    auto survey = std::dynamic_pointer_cast<PLXSurvey>(detailItem());
    return survey && survey->canTake();
}

bool uPLXSummaryViewController::showsContinueDraft() const
{
    auto item = detailItem();
    auto response = item ? item->detailItemFormResponse() : nullptr;
    // Both conditions are needed: an incomplete response whose stage is already uploading, for
    // example, gets no compose button.
    return response && !response->completed()
        && response->valueForKey("localSubmissionStage").toInteger() == PLXData::PLXSubmissionStageNone;
}

void uPLXSummaryViewController::viewDidLoad()
{
    uPLXDetailViewController::viewDidLoad();
    m_summary = std::make_shared<PLXResponseSummary>();
    auto weakSelf = weakAs<uPLXSummaryViewController>();
    // The controller keeps the token and its destructor removes it. A strong capture here would
    // let the observer keep the controller alive, so that destructor would not run. Delivery is on
    // the main queue because reloadView changes views.
    m_textSizeObserver = vyra::EventCenter::defaultCenter().observe(
        vyra::kContentSizeCategoryDidChangeNotification,
        [weakSelf](const vyra::Notification&) {
            if (auto self = weakSelf.lock())
                self->reloadView();
        },
        nullptr, vyra::TaskQueues::main());
    initializeViews();
}

void uPLXSummaryViewController::viewWillAppear(bool animated)
{
    uPLXDetailViewController::viewWillAppear(animated);
    // The cover goes up on each appearance, before the refresh starts, and comes down at the end
    // of the reload.
    if (auto cover = loadingView())
        cover->setHidden(false);
    refreshAndReload();
}

void uPLXSummaryViewController::viewWillLayoutSubviews()
{
    uPLXDetailViewController::viewWillLayoutSubviews();
    // Both constraints exist only in the full page layout and are null with the stack. Comparing
    // first leaves them untouched in a layout pass where the guides did not move.
    if (m_webTop && m_webTop->constant() != topLayoutGuideLength())
        m_webTop->setConstant(topLayoutGuideLength());
    if (m_webBottom && m_webBottom->constant() != bottomLayoutGuideLength())
        m_webBottom->setConstant(bottomLayoutGuideLength());
}

// Picks one of three ways to the same reload. A response first refreshes its project, if it has
// one, and then itself; an item with a bug form but no response refreshes the form; anything else
// reloads at once.
void uPLXSummaryViewController::refreshAndReload()
{
    auto weakSelf = weakAs<uPLXSummaryViewController>();
    auto reload = [weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The content is replaced before the cover is hidden, so the old content does not show
        // through in between.
        self->reloadView();
        if (auto cover = self->loadingView())
            cover->setHidden(true);
    };
    // Completions go through the main queue, so the reload touches views there whichever thread a
    // completion runs on.
    auto onMain = [reload] { vyra::TaskQueues::main()->async(reload); };
    auto item = detailItem();
    auto data = PLXData::sharedInstance();
    if (auto response = item ? item->detailItemFormResponse() : nullptr) {
        auto project = std::dynamic_pointer_cast<PLXProject>(response->objectForKey("project"));
        // The lambda holds the response strongly, which keeps it alive while the project request
        // is still running.
        auto refreshResponse = [response, onMain](auto&&...) {
            PLXData::sharedInstance()->refreshFormResponseCompletion(
                response, [onMain](const std::shared_ptr<PLXFormResponse>&, const std::optional<vyra::Error>& error) {
                    if (!error)
                        onMain();
                });
        };
        if (!project)
            return refreshResponse();
        // The project's error is ignored on purpose of the chain: the response is refreshed either
        // way, and its own result alone decides whether the screen reloads.
        data->refreshProjectDetailsForProjectCompletion(
            project, [refreshResponse](const std::shared_ptr<PLXProject>&, const std::optional<vyra::Error>&) {
                refreshResponse();
            });
        return;
    }
    if (auto form = item ? item->detailItemBugForm() : nullptr) {
        data->refreshBugFormCompletion(
            form, [onMain](const std::shared_ptr<PLXBugForm>&, const std::optional<vyra::Error>& error) {
                if (!error)
                    onMain();
            });
        return;
    }
    reload();
}

// Chooses the layout from showsWebViewOnly() and builds it. In the full page layout m_stackView
// stays null, which reloadView checks for.
void uPLXSummaryViewController::initializeViews()
{
    auto root = view();
    std::shared_ptr<PLXWebView> web;
    if (showsWebViewOnly()) {
        if (auto scroll = scrollView())
            scroll->removeFromSuperview();
        web = PLXWebView::create(PLXWebView::kConfigurationFullPage);
        root->addSubview(web);
        web->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_webTop = vyra::LayoutConstraint::constraintWithItem(web, vyra::LayoutAttribute::Top,
            vyra::LayoutRelation::Equal, root, vyra::LayoutAttribute::Top, 1, topLayoutGuideLength());
        // The root is the first item here, so the constant is the gap below the page: with a root
        // 600 high and a guide of 50, the page ends at 550.
        m_webBottom = vyra::LayoutConstraint::constraintWithItem(root, vyra::LayoutAttribute::Bottom,
            vyra::LayoutRelation::Equal, web, vyra::LayoutAttribute::Bottom, 1, bottomLayoutGuideLength());
        root->addConstraint(m_webTop);
        root->addConstraint(m_webBottom);
    } else {
        auto stack = std::make_shared<uPLXStackView>();
        auto scroll = scrollView();
        if (!scroll) {
            // Made here when the screen did not come from the storyboard.
            scroll = std::make_shared<vyra::ScrollView>(root->bounds());
            // Index 0 puts the scroll view behind the root's other subviews.
            root->insertSubviewAtIndex(scroll, 0);
            m_scrollView = scroll;
        }
        scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
        scroll->setBounces(true);
        addVisualFormat(*root, "|[s]|", { { "s", scroll } });
        addVisualFormat(*root, "V:|[s]|", { { "s", scroll } });
        scroll->addSubview(stack);
        addVisualFormat(*scroll, "|[v]|", { { "v", stack } });
        addVisualFormat(*scroll, "V:|[v]|", { { "v", stack } });
        // The stack takes its width from the root while its edges are pinned to the scroll view,
        // so the content can grow in height but not sideways.
        addVisualFormat(*root, "[stack(==view)]", { { "stack", stack }, { "view", root } });
        m_stackView = stack;
        web = PLXWebView::create(PLXWebView::kConfigurationStackBlock);
        stack->insertViewAtIndex(web, 0);
    }
    // The reference is weak, so the page must already have been handed to the root or the stack,
    // as both branches do, to outlive this method.
    m_webView = web;
    web->setDelegate(weakAs<uPLXSummaryViewController>());
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    addVisualFormat(*root, "H:[web(==v)]", { { "web", web }, { "v", root } });
    // The views added above may lie over the cover, so it is raised last.
    if (auto cover = loadingView())
        root->bringSubviewToFront(cover);
}

// Rebuilds the bar, the summary and the list of content views from scratch, so it can be called
// again at any time after viewDidLoad.
void uPLXSummaryViewController::reloadView()
{
    auto stack = stackView();
    if (stack)
        stack->setViewSpacing(10);
    auto item = detailItem();
    std::string title = item ? item->itemTitle().value_or("") : std::string();
    // With a page the title says it is loading until finishedLoading puts the item's own title
    // there.
    navigationItem()->setTitle(showsWebView() ? PLXImport::localized("LOADING") : title);
    // Must come before the loop over the sections below, which reads its groups from this summary.
    m_summary->updateWithFormResponse(item ? item->detailItemFormResponse() : nullptr);
    if (showsContinueDraft()) {
        auto weakSelf = weakAs<uPLXSummaryViewController>();
        navigationItem()->setRightBarButtonItem(
            std::make_shared<vyra::BarButtonItem>(vyra::BarButtonSystemItem::Compose, [weakSelf](auto& button) {
                if (auto self = weakSelf.lock())
                    self->didTapContinueDraft(button.template sharedAs<vyra::Object>());
            }));
    } else {
        // Takes away a compose button left by an earlier reload, as after a draft was submitted.
        navigationItem()->setRightBarButtonItem(nullptr);
    }
    std::vector<std::shared_ptr<vyra::View>> content;
    auto web = webView();
    if (showsWebView() && web) {
        web->loadHTMLString(*htmlToRender());
        // The same web view is reused on each reload and goes first, above the button and the
        // answers.
        content.push_back(web);
    }
    if (!showsWebViewOnly()) {
        auto survey = std::dynamic_pointer_cast<PLXSurvey>(item);
        if (showsActionButton() && survey) {
            // The stack makes its views as wide as itself, so the button sits in a container,
            // where it can stay centred with 10 above and 15 below.
            auto container = std::make_shared<vyra::View>();
            container->setBackgroundColor(vyra::Color::whiteColor());
            container->setTranslatesAutoresizingMaskIntoConstraints(false);
            auto button = vyra::Button::buttonWithType(vyra::ButtonType::System);
            button->setTranslatesAutoresizingMaskIntoConstraints(false);
            button->setTitle(survey->surveyActionText());
            button->setTintColor(uPLXConstants::tintColor());
            button->titleLabel()->setFont(vyra::preferredFontForTextStyle(vyra::TextStyle::Body));
            auto weakSelf = weakAs<uPLXSummaryViewController>();
            button->addAction(
                [weakSelf](vyra::Control& sender) {
                    if (auto self = weakSelf.lock())
                        self->didTapActionButton(sender.sharedAs<vyra::Object>());
                },
                vyra::ControlEvents::kTouchUpInside);
            container->addSubview(button);
            container->addConstraint(vyra::LayoutConstraint::constraintWithItem(button, vyra::LayoutAttribute::CenterX,
                vyra::LayoutRelation::Equal, container, vyra::LayoutAttribute::CenterX, 1, 0));
            addVisualFormat(*container, "V:|-(10)-[b]-(15)-|", { { "b", button } });
            content.push_back(container);
        }
        if (showsFormResponse()) {
            for (size_t i = 0; i < m_summary->sectionCount(); ++i)
                content.push_back(
                    PLXQuestionGroupView::create(*m_summary->simpleGroupInSection(i), showsWebDivider() || i > 0));
        }
        if (stack)
            stack->setViews(content);
    }
    // Forces the layout now, so the new content is in place before refreshAndReload hides the
    // cover.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void uPLXSummaryViewController::didTapActionButton(const std::shared_ptr<vyra::Object>&)
{
    // The item is read at the time of the tap, not when the button was made. Without an item or a
    // current opener the tap does nothing.
    auto item = detailItem();
    auto opener = PLXReportFormOpener::current();
    if (item && opener)
        opener->beginFeedbackWithBugForm(item->detailItemBugForm());
}

void uPLXSummaryViewController::didTapContinueDraft(const std::shared_ptr<vyra::Object>&)
{
    auto item = detailItem();
    auto opener = PLXReportFormOpener::current();
    if (item && opener)
        opener->beginFeedbackWithFormResponse(item->detailItemFormResponse());
}

void uPLXSummaryViewController::finishedLoading()
{
    auto item = detailItem();
    // Replaces the loading title that reloadView set; an item without a title leaves it empty.
    navigationItem()->setTitle(item ? item->itemTitle().value_or("") : std::string());
}
