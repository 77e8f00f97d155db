#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace vyra {

class WebView;

// The settings framework's page with the full release notes of an update. The page that opens it hands
// it the notes; it shows them in a web view (the page's view, or one a subclass makes in loadView).
class SoftwareUpdateReleaseNotesDetail : public ViewController {
public:
    std::string className() const override { return "SoftwareUpdateReleaseNotesDetail"; }

    const std::string& releaseNotes() const { return m_releaseNotes; }
    void setReleaseNotes(std::string notes);
    // The page's view when it is a web view.
    std::shared_ptr<WebView> webView();

    void loadView() override;
    void viewDidLoad() override;

private:
    void showReleaseNotes();

    std::string m_releaseNotes;
};

}
