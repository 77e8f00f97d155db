/*
 * Finds an app's help document and shows it in a web view. The identifier and version set
 * beforehand are joined into candidate paths, the first that is a regular file wins, and its text
 * is loaded each time the view is about to appear, so a changed identifier shows at the next
 * appearance. loadView must have run by then, since it creates the web view.
 */
#include "platform/ui/HelpViewer.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/WebView.h"

namespace vyra {

namespace {

// Identifiers and versions become folder names: nothing that would leave the help folder.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

}

std::shared_ptr<HelpViewer> HelpViewer::learnMoreController()
{
    return std::make_shared<HelpViewer>();
}

std::string HelpViewer::helpResourcePath() const
{
    if (!isPlainName(m_appIdentifier))
        return {};
    std::string app = std::string(kHelpFolder) + m_appIdentifier + "/";
    std::vector<std::string> candidates;
    // A version that is no plain name is skipped, and the app's own page can still be found.
    if (isPlainName(m_releaseVersion))
        candidates.push_back(app + m_releaseVersion + "/index.html");
    candidates.push_back(app + "index.html");
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(ContainerPaths::resolve(candidate), error))
            return candidate;
    }
    return {};
}

void HelpViewer::loadView()
{
    m_webView = std::make_shared<WebView>();
    setView(m_webView);
    // Weak, because the viewer would otherwise keep itself alive through its navigation item, the
    // button and this closure.
    std::weak_ptr<HelpViewer> weakSelf = std::static_pointer_cast<HelpViewer>(shared_from_this());
    navigationItem()->setRightBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->dismissViewController(true);
        }));
}

void HelpViewer::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    std::string path = helpResourcePath();
    // Stays in place when no path is found or the file can't be read.
    std::string html = std::string("<p>") + kUnavailableText + "</p>";
    if (!path.empty()) {
        if (auto document = FileUtilities::readTextFile(ContainerPaths::resolve(path)); document.ok())
            html = document.value();
    }
    m_webView->loadHTMLString(std::move(html));
}

}
