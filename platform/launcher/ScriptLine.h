#pragma once

// Scripts are run by the program's own session (platform/ui/testing), inside the program's process.
#include "platform/ui/testing/ScriptLine.h"
