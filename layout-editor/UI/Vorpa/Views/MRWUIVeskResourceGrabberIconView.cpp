/*
 * Makes an app icon view that has a picture at once and may take a fetched one later.
 * createWithBundleID shows the cached icon if there is one; otherwise it shows the placeholder and
 * asks the fetcher, whose answer reaches setRawIcon on the main queue if the view still exists.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUIVeskResourceGrabberIconView.h"

#include "layout-editor/UI/Vorpa/Models/MRWLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/WatchIconFetcher.h"

std::shared_ptr<MRWUIVeskResourceGrabberIconView> MRWUIVeskResourceGrabberIconView::createWithBundleID(
    const std::string& bundleID)
{
    auto placeholder = bundleImage("Default_Icon@2x");
    double w = placeholder ? placeholder->size().width : 0;
    auto view = std::make_shared<MRWUIVeskResourceGrabberIconView>(vyra::Rect(0, 0, w, w));
    view->m_bundleID = bundleID;
    auto imageView = std::make_shared<vyra::ImageView>(vyra::Rect(0, 0, w, w));
    // m_imageView is weak, so the local pointer keeps the image view alive until addSubview;
    // before this line setRawIcon would do nothing.
    view->m_imageView = imageView;
    auto& fetcher = vyra::WatchIconFetcher::sharedInstance();
    if (auto cached = fetcher.cachedIconForBundleIdentifier(bundleID, vyra::WatchIconFetcher::kLayoutIconVariant)) {
        auto image = vyra::Image::fromPNGData(cached->png, 2).valueOr(nullptr);
        view->setRawIcon(image ? image : placeholder);
    } else {
        view->setRawIcon(placeholder);
        // Weak, so that a pending fetch does not keep a discarded view alive.
        std::weak_ptr<MRWUIVeskResourceGrabberIconView> weak = view;
        fetcher.fetchIconForBundleIdentifier(bundleID, vyra::WatchIconFetcher::kLayoutIconVariant, kFetchTimeout,
            [weak, bundleID](std::optional<vyra::Data> png) {
                // The fetcher answers on its own queue; views change on the main one.
                vyra::TaskQueues::main()->async([weak, bundleID, png = std::move(png)] {
                    auto image = png ? vyra::Image::fromPNGData(*png, 2).valueOr(nullptr) : nullptr;
                    // No data and undecodable data end alike: one log line, and the placeholder
                    // stays.
                    if (!image) {
                        MRWLogError("ERROR: failed to find icon for " + bundleID);
                        return;
                    }
                    if (auto self = weak.lock())
                        self->setRawIcon(image);
                });
            });
    }
    view->addSubview(imageView);
    return view;
}

void MRWUIVeskResourceGrabberIconView::setRawIcon(const vyra::ImagePtr& image)
{
    if (auto imageView = m_imageView.lock())
        imageView->setImage(image);
}
