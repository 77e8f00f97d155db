#pragma once

#include <string>
#include <vector>

// Strings, URLs and resource paths shared by the setup pages and the settings host.

// The text of `key` in a strings table of the app's main bundle; empty when the table lacks the key.
std::string BRVLocalizedString(const std::string& key, const std::string& table = "Localizable");
std::string BRVSetupUserAgent();
std::string BRVURLStringWithLocaleQuery(const std::string& base);
std::string BRVLearnMoreURL();
std::string BRVGuidedToursURL();
std::string BRVDeviceAssetsDirectory();
// "DeviceAssets/<name>": the relative resource path of device pictures, overlays and videos.
std::string BRVDeviceAssetName(const std::string& name);
std::string BRVWebTextColorScript();
// A text of the app's "Localizable" table whose "%@" is filled with the watch's product name ("HORVIK_ALL_STRING").
std::string BRVLocalizedStringWithProductName(const std::string& key);
// The text of `key` with each "%@" filled, in order, by one of `arguments` (the rest stay as they are).
std::string BRVLocalizedFormat(const std::string& key, const std::vector<std::string>& arguments);
// A format text with each "%@" filled, in order, by one of `arguments`.
std::string BRVFillFormat(std::string format, const std::vector<std::string>& arguments);
