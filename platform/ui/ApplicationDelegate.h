#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TraitCollection.h"

#include <functional>
#include <memory>
#include <string>

namespace vyra {

class Application;
class Window;

// Launch option keys. A launch with a URL hands it to the open-URL callback after did-finish-launching.
inline constexpr const char* kApplicationLaunchOptionsURLKey = "LaunchOptionsURLKey";
inline constexpr const char* kApplicationLaunchOptionsSourceApplicationKey = "LaunchOptionsSourceApplicationKey";
// True: the system starts the app in the background (to hand it background transfer events, say); it stays in
// the background state after launching and becomes active only when brought to the foreground.
inline constexpr const char* kApplicationLaunchOptionsBackgroundKey = "LaunchOptionsBackgroundKey";

// An activity handed over from another device or app.
struct UserActivity {
    std::string activityType;
    Dictionary userInfo;
    std::string webpageURL;
    std::string title;
};

// The application's delegate: launch, URLs, activities, background and foreground, activation,
// suspension and termination.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The window the main storyboard made (Application::kMainStoryboardFileKey), handed over before launching.
    virtual void setWindow(const std::shared_ptr<Window>&) { }
    virtual bool applicationWillFinishLaunchingWithOptions(Application&, const Dictionary&) { return true; }
    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const Dictionary&) { return true; }
    virtual void applicationDidBecomeActive(Application&) { }
    virtual void applicationWillResignActive(Application&) { }
    virtual void applicationDidEnterBackground(Application&) { }
    virtual void applicationWillEnterForeground(Application&) { }
    virtual void applicationWillTerminate(Application&) { }
    virtual void applicationSignificantTimeChange(Application&) { }
    virtual void applicationDidReceiveMemoryWarning(Application&) { }
    // Suspension of an app that keeps receiving events (under the lock screen, say).
    virtual void applicationWillSuspendForEventsOnly(Application&) { }
    virtual void applicationDidResumeForEventsOnly(Application&) { }
    virtual bool applicationOpenURLOptions(Application&, const std::string&, const Dictionary&) { return false; }
    // The events of the background transfer session `identifier` have come in: the app calls the completion
    // handler once it has dealt with them (a delegate that does not answer has it called at once).
    virtual void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        Application&, const std::string& /*identifier*/, std::function<void()> completionHandler)
    {
        if (completionHandler)
            completionHandler();
    }
    virtual bool applicationWillContinueUserActivityWithType(Application&, const std::string&) { return false; }
    virtual bool applicationContinueUserActivity(Application&, const UserActivity&) { return false; }
    virtual void applicationDidFailToContinueUserActivityWithType(Application&, const std::string&, const Error&) { }
    virtual void applicationDidUpdateUserActivity(Application&, const UserActivity&) { }
    // The scripted performance harness asks for a named run with its options; YES when the run started (it
    // then reports through Application::startedTest, finishedTest or failedTest). Unknown runs answer NO.
    virtual bool applicationRunTestOptions(Application&, const std::string&, const Dictionary&) { return false; }
    // 0: no opinion (the root controller's orientations apply).
    virtual unsigned applicationSupportedInterfaceOrientationsForWindow(Application&, Window*) { return 0; }
};

}
