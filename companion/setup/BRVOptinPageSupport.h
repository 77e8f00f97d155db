#pragma once

#include "companion/setup/BRVGandleController.h"

#include <memory>
#include <string>

class BRVOptinViewController;

// Small pieces the opt-in, passcode and sign-in pages share.
std::string BRVLocalizedString(const std::string& key);
// The text of `formatKey` with its "%@" filled by the text of "HORVIK_ALL_STRING" (the watch's name).
std::string BRVLocalizedWatchFormat(const std::string& formatKey);
// The page is done: its successor follows (or the named page class).
void BRVSetupPageDone(BRVGandleController& page, const std::string& nextClass = {});
