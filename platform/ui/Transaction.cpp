/*
 * Keeps a per-thread stack of open transactions and runs their completion blocks. begin pushes a
 * frame that inherits the settings around it, the setters change the top frame, and commit pops
 * it. A frame shares its Completion with the callbacks from trackAnimation, so the count outlives
 * the frame and the block can still run when the last animation ends after commit.
 */
#include "platform/ui/Transaction.h"

#include "platform/runtime/TaskQueues.h"

#include <memory>
#include <vector>

namespace vyra {

namespace {

constexpr double kDefaultDuration = 0.25;

struct Completion {
    int pending = 0;
    bool committed = false;
    std::function<void()> block;

    // Called at commit and whenever a tracked animation ends; whichever comes last queues the
    // block.
    void fireIfDone()
    {
        if (!committed || pending > 0 || !block)
            return;
        // Emptying block makes a second call do nothing; a moved-from std::function has no certain
        // state.
        auto b = std::move(block);
        block = nullptr;
        TaskQueues::main()->async(std::move(b));
    }
};

struct Frame {
    double duration = kDefaultDuration;
    std::optional<TimingFunction> timing;
    bool disableActions = false;
    std::shared_ptr<Completion> completion = std::make_shared<Completion>();
};

std::vector<Frame>& stack()
{
    thread_local std::vector<Frame> frames;
    return frames;
}

}

void Transaction::begin()
{
    Frame frame;
    // A nested transaction starts with the settings of the one around it.
    if (!stack().empty()) {
        frame.duration = stack().back().duration;
        frame.timing = stack().back().timing;
        frame.disableActions = stack().back().disableActions;
    }
    stack().push_back(std::move(frame));
}

void Transaction::commit()
{
    if (stack().empty())
        return;
    // The shared pointer is copied out first, since pop_back destroys the frame that holds it.
    auto completion = stack().back().completion;
    stack().pop_back();
    completion->committed = true;
    completion->fireIfDone();
}

void Transaction::flush()
{
}

double Transaction::animationDuration()
{
    return stack().empty() ? kDefaultDuration : stack().back().duration;
}

void Transaction::setAnimationDuration(double seconds)
{
    if (!stack().empty())
        stack().back().duration = seconds;
}

std::optional<TimingFunction> Transaction::animationTimingFunction()
{
    return stack().empty() ? std::nullopt : stack().back().timing;
}

void Transaction::setAnimationTimingFunction(std::optional<TimingFunction> function)
{
    if (!stack().empty())
        stack().back().timing = function;
}

bool Transaction::disableActions()
{
    return !stack().empty() && stack().back().disableActions;
}

void Transaction::setDisableActions(bool disable)
{
    if (!stack().empty())
        stack().back().disableActions = disable;
}

void Transaction::setCompletionBlock(std::function<void()> block)
{
    if (stack().empty()) {
        // The implicit transaction commits at the end of this turn of the run loop.
        if (block)
            TaskQueues::main()->async(std::move(block));
        return;
    }
    stack().back().completion->block = std::move(block);
}

std::function<void()> Transaction::trackAnimation()
{
    std::vector<std::shared_ptr<Completion>> tracked;
    // An animation counts for every open transaction: with two nested ones both counts go up by 1,
    // so the outer block waits for the inner animation too.
    for (auto& frame : stack()) {
        frame.completion->pending++;
        tracked.push_back(frame.completion);
    }
    if (tracked.empty())
        return [] {};
    // Copies of the callback share this flag, so calling it twice, even through two copies, lowers
    // the counts once.
    auto once = std::make_shared<bool>(false);
    return [tracked, once] {
        if (*once)
            return;
        *once = true;
        for (auto& c : tracked) {
            c->pending--;
            c->fireIfDone();
        }
    };
}

}
