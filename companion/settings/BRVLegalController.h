#pragma once

#include "companion/settings/BRVRemoteLoadingListController.h"
#include "platform/watch/WatchSystemSettings.h"

#include <memory>
#include <optional>
#include <string>

// The legal documents: legal notices, the software licence and the RF-exposure statement come from the watch
// (asked once at creation, again after a failure); the warranty pointer is a local text and opens at once.
class BRVLegalController : public BRVRemoteLoadingListController {
public:
    // The legal information web page, linked from the licence page when the watch sent no licence.
    static constexpr const char* kLegalInformationURL = "https://www.quelm.com/legal/";

    static std::shared_ptr<BRVLegalController> create();
    BRVLegalController();
    std::string className() const override { return "BRVLegalController"; }
    // The most recently created legal pane, while it lives; the document pages read their markup from it.
    static std::shared_ptr<BRVLegalController> currentLegalPane();

    void queryPindleForLegalDocuments();
    void handleLegalDocumentsError(std::optional<vyra::Dictionary> reply, std::optional<vyra::Error> error);
    vyra::SpecifierList specifiers() override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

    bool hasFetchedDocuments() const { return m_hasFetchedDocuments; }
    bool errorHasOccurred() const { return m_errorHasOccurred; }
    const std::optional<std::string>& legalNoticesMarkup() const { return m_legalNoticesMarkup; }
    const std::optional<std::string>& licenseMarkup() const { return m_licenseMarkup; }
    const std::optional<std::string>& rfExposureMarkup() const { return m_rfExposureMarkup; }
    const vyra::SpecifierPtr& legalNoticesSpecifier() const { return m_legalNoticesSpecifier; }
    const vyra::SpecifierPtr& licenseSpecifier() const { return m_licenseSpecifier; }
    const vyra::SpecifierPtr& warrantyPointerSpecifier() const { return m_warrantyPointerSpecifier; }
    const vyra::SpecifierPtr& rfExposureSpecifier() const { return m_rfExposureSpecifier; }

private:
    std::shared_ptr<vyra::WatchSystemSettings> m_channel;
    bool m_hasFetchedDocuments = false;
    bool m_errorHasOccurred = false;
    bool m_requestPending = false;
    std::optional<std::string> m_legalNoticesMarkup;
    std::optional<std::string> m_licenseMarkup;
    std::optional<std::string> m_rfExposureMarkup;
    vyra::SpecifierPtr m_legalNoticesSpecifier;
    vyra::SpecifierPtr m_licenseSpecifier;
    vyra::SpecifierPtr m_warrantyPointerSpecifier;
    vyra::SpecifierPtr m_rfExposureSpecifier;
};
