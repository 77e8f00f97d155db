/*
 * Turns an artwork file name into a decoded image: the cache is asked first, then the name is
 * rewritten into a kind name, and the PNG bytes of that kind are decoded and stored. The cache has
 * no lock, so lookups and clearing must stay on one thread. Failures are not stored, so a missing
 * name is searched for again at the next call.
 */
#include "signin/Mobile/Common/Sources/ZRMImages.h"

#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMImageKind.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Made by the first image stored; gone after ZRMClearImagesCache.
std::unique_ptr<std::map<std::string, vyra::ImagePtr>>& imagesCache()
{
    static std::unique_ptr<std::map<std::string, vyra::ImagePtr>> cache;
    return cache;
}

std::optional<vyra::Data> dataOfKind(const std::string& kindName)
{
    auto kind = ZRMImageKind::kindNamed(kindName);
    if (!kind)
        return std::nullopt;
    return kind->data();
}

}

vyra::ImagePtr ZRMImageWithName(const std::string& fileName)
{
    auto& cache = imagesCache();
    if (cache) {
        if (auto it = cache->find(fileName); it != cache->end())
            return it->second;
    }
    // Known before the first lookup even when nothing made the kinds known yet.
    static const bool kindsKnown = [] {
        ZRMImageKind::initResources();
        return true;
    }();
    (void)kindsKnown;

    // "7.1.2" reads as 7.1.
    double version = std::strtod(vyra::Device::currentDevice()->systemVersion().c_str(), nullptr);
    // Split at the last dot: "blueButton.png" gives "blueButton" and "PNG", hence
    // ZRM_blueButton_PNG, or ZRM_blueButton_2x_PNG on a scale-2 screen. Without a dot the kind
    // name ends in "_".
    size_t dot = fileName.rfind('.');
    std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    std::optional<vyra::Data> data;
    double scale = 1;
    if (version >= 4.0) {
        // An exact comparison: a screen of scale 3 gets the plain variant at scale 1.
        bool doubled = vyra::Screen::mainScreen().scale() == 2.0;
        data = dataOfKind("ZRM_" + base + (doubled ? "_2x" : "") + "_" + extension);
        // The scale follows the variant found, not the screen; plain artwork used as the fallback
        // stays at 1.
        if (data)
            scale = doubled ? 2 : 1;
        else
            data = dataOfKind("ZRM_" + base + "_" + extension);
    } else {
        data = dataOfKind("ZRM_" + base + "_" + extension);
    }
    if (!data) {
        if (ZRFLogSettingsGetLevelMask() & (1u << kZRFLogError))
            ZRFLogNS(kZRFLogError, __PRETTY_FUNCTION__, __FILE__, __LINE__, nullptr, "No data for image \"%@\"",
                fileName.c_str());
        return nullptr;
    }
    auto image = vyra::Image::fromPNGData(*data, scale);
    if (!image)
        return nullptr;
    if (!cache)
        cache = std::make_unique<std::map<std::string, vyra::ImagePtr>>();
    (*cache)[fileName] = *image;
    return *image;
}

void ZRMClearImagesCache()
{
    imagesCache().reset();
}
