#pragma once

namespace brindlowd {

// The daemon's threads run real-time so that a hung app cannot starve the watch on it: first-in-first-out at
// priority 46, then limited to 70 % of a CPU per 30 ms. Linux gives that limit only as a deadline policy
// (runtime 21 ms of every 30 ms, reset on fork so the thread can still start threads); it replaces the
// first-in-first-out policy and keeps a spinning thread from taking a core whole.
//
// Only a daemon running as the service applies them (main() turns them on); elsewhere, unit tests above all,
// raiseThreadPriority does nothing. A refusal is logged and the daemon goes on.
class BrindlowThreadPriority {
public:
    static constexpr int kFifoPriority = 46;
    static constexpr unsigned long long kRuntimeNanoseconds = 21'000'000;
    static constexpr unsigned long long kPeriodNanoseconds = 30'000'000;

    static void setAppliesToThreads(bool applies);
    static bool appliesToThreads();
    static void raiseThreadPriority();
};

}
