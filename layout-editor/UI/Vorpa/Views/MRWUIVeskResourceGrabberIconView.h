#pragma once

#include "layout-editor/UI/Vorpa/Views/MRWUILayoutIconView.h"
#include "platform/ui/ImageView.h"

// An app's icon as the watch sent it: the cached one at once, otherwise the placeholder until the fetcher
// answers.
class MRWUIVeskResourceGrabberIconView : public MRWUILayoutIconView {
public:
    using MRWUILayoutIconView::MRWUILayoutIconView;
    static constexpr double kFetchTimeout = 1000.0;

    static std::shared_ptr<MRWUIVeskResourceGrabberIconView> createWithBundleID(const std::string& bundleID);
    std::string className() const override { return "MRWUIVeskResourceGrabberIconView"; }

    const std::string& bundleID() const { return m_bundleID; }
    // Shown as it is: the watch's icons are already round.
    void setRawIcon(const vyra::ImagePtr& image);
    std::shared_ptr<vyra::ImageView> imageView() const { return m_imageView.lock(); }

private:
    std::string m_bundleID;
    std::weak_ptr<vyra::ImageView> m_imageView;
};
