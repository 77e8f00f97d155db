#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

enum BRVWatchViewStyle : uint64_t {
    BRVWatchViewStyleNone = 0,
    BRVWatchViewStyleLarge = 1,
    BRVWatchViewStyleBlank = 2,
    BRVWatchViewStyleRestore = 3,
    BRVWatchViewStyleSideBySide = 4,
    BRVWatchViewStyleUnlock = 5,
};

// A picture of the user's watch (its case material and size), with an optional image on its screen.
class BRVWatchView : public vyra::View {
public:
    explicit BRVWatchView(uint64_t style);
    std::string className() const override { return "BRVWatchView"; }

    // The picture of another material and size than the paired watch's.
    void overrideMaterialSize(int64_t material, uint64_t size);
    const std::string& screenImageName() const { return m_screenImageName; }
    void setScreenImageName(const std::string& name);
    uint64_t style() const { return m_style; }
    void setStyle(uint64_t style) { m_style = style; }
    std::shared_ptr<vyra::ImageView> watchImageView() const { return m_watchImageView; }
    std::shared_ptr<vyra::ImageView> watchScreenImageView() const { return m_watchScreenImageView; }

    // The base resource name of a style ("" for none) and the watch picture's name for the paired watch.
    static std::string baseNameForStyle(uint64_t style);
    static std::string watchImageNameForStyle(uint64_t style);
    // Where the screen image sits on the watch picture.
    static vyra::Point screenImageOrigin(uint64_t style, int64_t sizeCode, double screenScale);

    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;

private:
    std::string m_screenImageName;
    uint64_t m_style = 0;
    std::shared_ptr<vyra::ImageView> m_watchImageView;
    std::shared_ptr<vyra::ImageView> m_watchScreenImageView;
};

// Loads an image resource of the app ("DeviceAssets/..."); none when it does not exist.
vyra::ImagePtr BRVDeviceImageNamed(const std::string& name);
