/*
 * Keeps the notes as a string and loads them into the web view once there is one: notes set before
 * the view loads wait for viewDidLoad, later ones go in at once.
 */
#include "platform/ui/SoftwareUpdateReleaseNotesDetail.h"

#include "platform/ui/WebView.h"

namespace vyra {

void SoftwareUpdateReleaseNotesDetail::setReleaseNotes(std::string notes)
{
    m_releaseNotes = std::move(notes);
    if (isViewLoaded())
        showReleaseNotes();
}

std::shared_ptr<WebView> SoftwareUpdateReleaseNotesDetail::webView()
{
    return std::dynamic_pointer_cast<WebView>(view());
}

void SoftwareUpdateReleaseNotesDetail::loadView()
{
    setView(std::make_shared<WebView>());
}

void SoftwareUpdateReleaseNotesDetail::viewDidLoad()
{
    ViewController::viewDidLoad();
    showReleaseNotes();
}

void SoftwareUpdateReleaseNotesDetail::showReleaseNotes()
{
    // A view that isn't a web view is passed over.
    if (auto web = std::dynamic_pointer_cast<WebView>(viewIfLoaded()))
        web->loadHTMLString(m_releaseNotes);
}

}
