#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>

// The mail plug-in's own bundle: its "Main" strings table and its images. The principal class names it when
// the host opens the pane; tests name the bundle folder they built.
namespace MFMailPlugInBundle {

inline constexpr const char* kIdentifier = "com.quelm.VeskMailBridgeSettings";
inline constexpr const char* kStringsTable = "Main";

std::shared_ptr<vyra::ResourceBundle> bundle();
void setBundle(std::shared_ptr<vyra::ResourceBundle> bundle);
// The text of a key in "Main"; the key itself when the table lacks it.
std::string localizedString(const std::string& key);
// "<name>.png" of the bundle; none when missing.
vyra::ImagePtr image(const std::string& name);

}
