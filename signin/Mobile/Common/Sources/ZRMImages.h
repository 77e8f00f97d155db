#pragma once

#include "platform/ui/Image.h"

#include <string>

// The library's artwork by file name ("blueButton.png"): the embedded image kind of that name, its scale-2 variant
// on a scale-2 screen, decoded once and kept in a process-wide cache under the name exactly as asked; none (and
// an error in the library's log, each time) when no kind answers. Main thread only.
vyra::ImagePtr ZRMImageWithName(const std::string& fileName);
// Drops the cache and every image in it; the next lookup decodes anew.
void ZRMClearImagesCache();
