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
