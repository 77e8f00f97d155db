#pragma once

// Script commands live in the library, so the program that runs the script (its own process) has them all.
#include "platform/ui/testing/LauncherCommands.h"
