#pragma once

#include "platform/foundation/ResourceBundle.h"

#include <memory>
#include <string>

// The wallet plug-in's own bundle and its "VeskWalboBridgeSettings" strings table. The pane names the bundle
// when the host opens it; tests name the folder they built.
namespace VZWWalboBundle {

inline constexpr const char* kIdentifier = "com.quelm.Walbo";
inline constexpr const char* kStringsTable = "VeskWalboBridgeSettings";

std::shared_ptr<vyra::ResourceBundle> bundle();
void setBundle(std::shared_ptr<vyra::ResourceBundle> bundle);
// The text of a key of the table; the key itself when the table lacks it.
std::string localizedString(const std::string& key);

}
