#pragma once

#include "platform/ui/ViewController.h"

#include <filesystem>
#include <string>

namespace vyra {

class WebView;

// The learn-more page of the system's help: the user manual of an app, for one release, from the help
// resources under the root. Present it modally (in a navigation controller, for its Done button):
//
//     auto help = HelpViewer::learnMoreController();
//     help->setAppIdentifier("watch");
//     help->setTargetedReleaseVersion("2.0");
//     presentViewController(NavigationController::createWithRootViewController(help), true);
class HelpViewer : public ViewController {
public:
    // Help documents: "<folder><app>/<version>/index.html", else the app's "<folder><app>/index.html".
    static constexpr const char* kHelpFolder = "/System/Library/Help/";
    // Shown when the app has no help document.
    static constexpr const char* kUnavailableText = "Help is not available.";

    static std::shared_ptr<HelpViewer> learnMoreController();
    std::string className() const override { return "HelpViewer"; }

    const std::string& appIdentifier() const { return m_appIdentifier; }
    void setAppIdentifier(std::string identifier) { m_appIdentifier = std::move(identifier); }
    const std::string& targetedReleaseVersion() const { return m_releaseVersion; }
    void setTargetedReleaseVersion(std::string version) { m_releaseVersion = std::move(version); }

    // The device path of the document shown; empty when there is none.
    std::string helpResourcePath() const;
    std::shared_ptr<WebView> webView() const { return m_webView; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    std::string m_appIdentifier;
    std::string m_releaseVersion;
    std::shared_ptr<WebView> m_webView;
};

}
