#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"

#include <memory>

// The application object as the setup pages reach it (paired watch, setup channel, reset entry point). Pages
// are made by class name with no arguments, so they ask here; tests put a recording host in its place.
std::shared_ptr<BRVSetupFlowHost> BRVSetupPagesHost();
// None restores the running application object.
void BRVSetSetupPagesHostForTesting(std::shared_ptr<BRVSetupFlowHost> host);
