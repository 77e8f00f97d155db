#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "companion/setup/flow/BRVSetupStrings.h"

#include <memory>
#include <string>

class BRVOptinViewController;

// Small pieces the opt-in, passcode and sign-in pages share.
// The page is done: its successor follows (or the named page class).
void BRVSetupPageDone(BRVGandleController& page, const std::string& nextClass = {});
