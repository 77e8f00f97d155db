#pragma once

#include <functional>
#include <string>

namespace vyra {

// The main run loop: it runs the main queue and the main-queue timers on the main thread.
class RunLoop {
public:
    static constexpr const char* kDefaultMode = "default";
    static constexpr const char* kCommonModes = "common";
    static constexpr const char* kTrackingMode = "tracking";

    static RunLoop& main();

    // Runs until stop(). A stop() that comes before run() ends the next run() at once.
    void run();
    // Runs until `done` returns true (checked after each task) or `timeoutSeconds` pass on the platform clock.
    // True when `done` became true.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Runs every task that is due now, then returns.
    void runOnce();
    void stop();

    // The mode the loop runs in; timers fire only in their modes (or in any mode when added for common modes).
    std::string currentMode() const;
    void setCurrentMode(std::string mode);

private:
    RunLoop() = default;
};

}
