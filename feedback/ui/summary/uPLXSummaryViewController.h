#pragma once

#include "feedback/ui/summary/PLXResponseSummary.h"
#include "feedback/ui/summary/PLXWebView.h"
#include "feedback/ui/summary/uPLXDetailViewController.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/MethodTable.h"

#include <memory>
#include <optional>
#include <string>

class uPLXStackView;
namespace vyra {
class ScrollView;
}

// A mailbox item read-only: an announcement's or a survey's page, a survey's take button and a response's
// answers by question group. Before it shows a response or a survey it refreshes them from the portal; the
// loading cover stays until a refresh succeeded.
class uPLXSummaryViewController : public uPLXDetailViewController,
                                  public PLXWebViewDelegate,
                                  public vyra::MethodTarget {
public:
    ~uPLXSummaryViewController() override;
    std::string className() const override { return "uPLXSummaryViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    const std::shared_ptr<PLXResponseSummary>& summary() const { return m_summary; }
    std::shared_ptr<PLXWebView> webView() const { return m_webView.lock(); }
    std::shared_ptr<uPLXStackView> stackView() const { return m_stackView.lock(); }
    std::shared_ptr<vyra::ScrollView> scrollView() const { return m_scrollView.lock(); }
    std::shared_ptr<vyra::View> loadingView() const { return m_loadingView.lock(); }

    std::optional<std::string> htmlToRender() const;
    bool showsWebView() const;
    bool showsWebViewOnly() const;
    bool showsWebDivider() const;
    bool showsFormResponse() const;
    bool showsActionButton() const;
    bool showsContinueDraft() const;

    void initializeViews();
    void reloadView();
    void didTapActionButton(const std::shared_ptr<vyra::Object>& sender);
    void didTapContinueDraft(const std::shared_ptr<vyra::Object>& sender);
    void finishedLoading() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void refreshAndReload();

    std::shared_ptr<PLXResponseSummary> m_summary;
    std::weak_ptr<PLXWebView> m_webView;
    std::weak_ptr<uPLXStackView> m_stackView;
    std::weak_ptr<vyra::ScrollView> m_scrollView;
    std::weak_ptr<vyra::View> m_loadingView;
    vyra::EventCenter::TokenPtr m_textSizeObserver;
    // The full page between the bars: these follow the guides, which are known only once the screen is shown.
    std::shared_ptr<vyra::LayoutConstraint> m_webTop;
    std::shared_ptr<vyra::LayoutConstraint> m_webBottom;
};
