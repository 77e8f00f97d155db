#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "companion/setup/pages/terms/GandleSimpleTCController.h"
#include "platform/foundation/Object.h"
#include "platform/remotepages/RemotePageLoader.h"
#include "platform/runtime/EventCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {
class AlertController;
struct HttpUrlResponse;
}

// The terms page: waits for the watch to be configurable, asks it whether to show the warranty, brings the
// phone's copy of the watch's global preferences up to date, fetches the terms from the terms service (or,
// failing that, from the watch) and shows them. Agreeing (confirmed) goes on; disagreeing resets the flow.
// A plain controller: the driver pushes the view controller it supplies. Main thread only.
class BRVTermsConditionsController : public vyra::Object,
                                     public BRVGandleController,
                                     public vyra::RemotePageLoaderDelegate,
                                     public vyra::RemoteObjectModelDelegate,
                                     public GandleTCSubControllerDelegate {
public:
    BRVTermsConditionsController();
    ~BRVTermsConditionsController() override;
    std::string className() const override { return "BRVTermsConditionsController"; }

    static bool controllerNeedsToRun() { return true; }
    bool holdBeforeDisplaying() override { return true; }
    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    // Starts the page's work.
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override;
    bool suppliesViewController() const override { return true; }
    std::shared_ptr<vyra::ViewController> viewController() override { return m_viewController; }
    bool respondsToRemoveFromNavHierarchy() const override { return true; }
    void removeFromNavHierarchyOf(const std::shared_ptr<vyra::NavigationController>& navigation) override;

    void queryPindleForShowWarrantySentinel();
    void warrantySentinelResponse(const vyra::Notification& notification);
    void requestOnlineTermsAndConditions();
    void handleOnlineTermsAndConditionsResponseError(const std::optional<vyra::HttpUrlResponse>& response,
        const vyra::Data& body, const std::optional<vyra::Error>& error);
    void retrieveOfflineTerms();
    void offlineTermsResponse(const vyra::Notification& notification);
    std::shared_ptr<GandleSimpleTCController> offlineLicenseController();
    std::shared_ptr<GandleSimpleTCController> offlineWarrantyController();

    // Remote pages.
    void loaderDidReceiveObjectModelActionSignal(
        vyra::RemotePageLoader&, vyra::RemoteObjectModel&, vyra::RemotePageActionSignal) override;
    void loaderDidFailWithError(vyra::RemotePageLoader&, const vyra::Error&) override;
    void objectModelPressedButtonAttributes(
        vyra::RemoteObjectModel&, const std::string& name, vyra::RemotePage&) override;
    void objectModelPressedLinkHttpMethod(
        vyra::RemoteObjectModel&, const std::string& url, const std::string& method) override;
    std::shared_ptr<vyra::ViewController> parentViewControllerForObjectModel(vyra::RemoteObjectModel&) override;

    void gandleTCSubControllerDidFinishWithAgree(GandleSimpleTCController&, bool agree) override;

    bool warrantySentinelExists() const { return m_warrantySentinelExists; }
    const std::optional<vyra::Data>& onlineTerms() const { return m_onlineTerms; }
    const vyra::Data& offlineLicense() const { return m_offlineLicense; }
    const vyra::Data& offlineMultiterms() const { return m_offlineMultiterms; }
    const vyra::Data& offlineWarranty() const { return m_offlineWarranty; }
    std::shared_ptr<vyra::RemotePageLoader> loader() const { return m_loader; }
    std::shared_ptr<vyra::RemotePage> loadingPage() const { return m_loadingPage; }
    std::shared_ptr<vyra::AlertController> tcConfirmationAlert() const { return m_tcConfirmationAlert; }
    const std::vector<vyra::RemoteObjectModelPtr>& objectModels() const { return m_objectModels; }

    // Whether the language, script, country and variant of two locale identifiers agree pairwise.
    static bool localesAgree(const std::string& a, const std::string& b);

private:
    bool stillWaitedFor(const char* function, int line) const;
    void releaseHold();
    void loadMarkup(const vyra::Data& markup, const std::string& baseUrl);
    void dropLoader();
    void stopLoadingPage();
    void showConfirmationAlert(
        const std::string& title, const std::string& message, const std::string& cancel, const std::string& ok);
    void _popObjectModelAnimated(bool animated);
    void stopObservingAll();
    std::shared_ptr<vyra::NavigationController> navigation() const;
    std::shared_ptr<BRVTermsConditionsController> self();

    bool m_warrantySentinelExists = false;
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
    vyra::Data m_offlineLicense;
    vyra::Data m_offlineMultiterms;
    vyra::Data m_offlineWarranty;
    std::shared_ptr<vyra::RemotePageLoader> m_loader;
    std::shared_ptr<vyra::ViewController> m_viewController;
    std::shared_ptr<GandleSimpleTCController> m_offlineLicenseVC;
    std::shared_ptr<GandleSimpleTCController> m_offlineWarrantyVC;
    std::optional<vyra::Data> m_onlineTerms;
    std::shared_ptr<vyra::RemotePage> m_loadingPage;
    std::vector<vyra::RemoteObjectModelPtr> m_objectModels;
    vyra::RemoteObjectModelPtr m_objectModel;
    // The model whose first page is the page's view controller: it lives as long as that page is shown.
    vyra::RemoteObjectModelPtr m_firstObjectModel;
    std::shared_ptr<vyra::AlertController> m_tcConfirmationAlert;
    vyra::EventCenter::TokenPtr m_compatibilityObservation;
    std::vector<vyra::EventCenter::TokenPtr> m_observations;
};
