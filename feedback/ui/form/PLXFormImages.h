#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Image.h"

#include <string_view>

// An image of the app's bundle by name ("missing-question"), drawn as a template when asked; none when the bundle
// lacks it.
inline vyra::ImagePtr PLXBundleImage(std::string_view name, bool asTemplate = false)
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    auto image = bundle ? vyra::Image::named(name, bundle->bundlePath()) : nullptr;
    if (image && asTemplate)
        return image->imageWithRenderingMode(vyra::Image::RenderingMode::AlwaysTemplate);
    return image;
}
