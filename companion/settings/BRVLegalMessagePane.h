#pragma once

#include "platform/ui/SettingsViewController.h"
#include "platform/ui/WebView.h"

#include <memory>
#include <optional>
#include <string>

// A legal document in an embedded web view styled like the settings lists. The view loads only the
// document itself: a tapped http or https link opens outside the app, every other navigation is refused.
class BRVLegalMessagePane : public vyra::SettingsViewController, public vyra::WebViewDelegate {
public:
    std::string className() const override { return "BRVLegalMessagePane"; }
    virtual std::string title() const = 0;
    virtual std::optional<std::string> markupString() const { return std::nullopt; }
    virtual bool adjustTextDirection() const { return false; }
    bool canBeShownFromSuspendedState() const override { return false; }
    const std::shared_ptr<vyra::WebView>& webView() const { return m_webView; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    bool webViewShouldStartLoadWithRequest(
        vyra::WebView&, const std::string& url, vyra::WebViewNavigationType type) override;

    // Whether the interface runs right to left (the phone's most preferred language).
    static bool interfaceIsRightToLeft();

protected:
    std::string legalString(const char* key) const;

private:
    std::shared_ptr<vyra::WebView> m_webView;
    bool m_loadingDocument = false;
};

class BRVLegalNoticesPane : public BRVLegalMessagePane {
public:
    std::string className() const override { return "BRVLegalNoticesPane"; }
    std::string title() const override { return legalString("LEGAL_NOTICES"); }
    std::optional<std::string> markupString() const override;
};

class BRVLicensePane : public BRVLegalMessagePane {
public:
    std::string className() const override { return "BRVLicensePane"; }
    std::string title() const override { return legalString("LICENSE"); }
    // The watch's licence, or the fallback text with the watch's software version and the legal page's link.
    std::optional<std::string> markupString() const override;
};

class BRVWarrantyPointerPane : public BRVLegalMessagePane {
public:
    static constexpr int64_t kTwoYearEdition = 3;
    std::string className() const override { return "BRVWarrantyPointerPane"; }
    std::string title() const override { return legalString("WARRANTY_POINTER"); }
    std::optional<std::string> markupString() const override;
    bool adjustTextDirection() const override { return true; }
};

class BRVRFExposurePane : public BRVLegalMessagePane {
public:
    std::string className() const override { return "BRVRFExposurePane"; }
    std::string title() const override { return legalString("RF_EXPOSURE"); }
    std::optional<std::string> markupString() const override;
};
