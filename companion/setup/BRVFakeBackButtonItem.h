#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <memory>

namespace vyra {
class BarButtonItem;
}

// A bar item that looks like the system back button (chevron and the localized "BACK" in the button tint) but
// runs `action`, while `target` lives, in place of going back.
std::shared_ptr<vyra::BarButtonItem> BRVFakeBackButtonItem(
    const std::shared_ptr<vyra::Object>& target, std::function<void()> action);
