#pragma once

#include "platform/ui/Animation.h"

#include <functional>
#include <optional>

namespace vyra {

// Groups layer changes. Transactions nest (per thread); settings apply to the innermost. Without an
// explicit one, changes run in an implicit transaction with the defaults (0.25 s, actions on).
// The completion block runs on the main queue once every animation added inside the transaction (explicit
// or implicit) has stopped, or right after commit when there were none.
class Transaction {
public:
    static void begin();
    static void commit();
    // Commits the implicit transaction (explicit ones stay open).
    static void flush();

    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static std::optional<TimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::optional<TimingFunction> function);
    static bool disableActions();
    static void setDisableActions(bool disable);
    static void setCompletionBlock(std::function<void()> block);

    // For Layer: counts an animation added in the current transaction; the returned callback marks it done.
    static std::function<void()> trackAnimation();
};

}
