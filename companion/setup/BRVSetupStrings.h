#pragma once

#include <string>

// Strings, URLs and resource paths shared by the setup pages and the settings host.
std::string BRVSetupUserAgent();
std::string BRVURLStringWithLocaleQuery(const std::string& base);
std::string BRVLearnMoreURL();
std::string BRVGuidedToursURL();
std::string BRVDeviceAssetsDirectory();
// "DeviceAssets/<name>": the relative resource path of device pictures, overlays and videos.
std::string BRVDeviceAssetName(const std::string& name);
std::string BRVWebTextColorScript();
// A text of the app's "Localizable" table (empty when the key is missing), and one whose "%@" is filled with the
// watch's product name ("HORVIK_ALL_STRING").
std::string BRVLocalizedString(const std::string& key);
std::string BRVLocalizedStringWithProductName(const std::string& key);
