#pragma once

// The app's own main storyboard with the bundle's strings, for the screens' tests.
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Storyboard.h"

#include <filesystem>

inline vyra::Result<std::shared_ptr<vyra::Storyboard>> loadAppStoryboard()
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    return vyra::Storyboard::load(std::filesystem::path(PLEXA_RESOURCE_DIR) / "Main.storyboard",
        [bundle](const std::string& key, const std::string& table) {
            return bundle->localizedStringForKey(key, key, table);
        });
}
