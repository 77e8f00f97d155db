#pragma once

#include "platform/foundation/Result.h"
#include "platform/launcher/LauncherCommands.h"

namespace vyra::launcher {

// "screen MODEL" (small, medium, large, tablet or untold): the device's kind and display, before launch. The
// bare "screen" line prints the screen text; both are one command.
Status checkScreenModel(const ScriptLine& line);
Status setScreenModel(ScriptContext& context, const ScriptLine& line);

}
