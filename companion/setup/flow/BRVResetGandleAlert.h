#pragma once

#include <functional>
#include <memory>

namespace vyra {
class AlertController;
}

// The alert that asks whether to give up setting up the watch ("RESET_GANDLE_TITLE"): a default-style reset
// action that runs `reset`, and a cancel-style action that only logs.
std::shared_ptr<vyra::AlertController> BRVResetGandleAlert(std::function<void()> reset);

// The reset of a page that offers it: a paired first watch of the registry is unpaired (obliterated),
// otherwise `notPaired` runs. Answers whether the watch was unpaired.
bool BRVUnpairFirstDeviceForReset(const std::function<void()>& notPaired);
