#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vyra {

// A daemon's scheduled background activity. Registering checks it in: the handler runs once, soon, in the
// check-in state; then it runs in the run state at the interval its launch configuration names, and whenever
// another process of the root asks for a run (`requestRun`, as `phone activity ID` does). Every run is on the
// main run loop, one at a time; a request waits until its run has ended.
//
//   auto activity = ServiceIpcActivity::registerActivity("com.quelm.quarrendel", [](ServiceIpcActivity& a) {
//       if (a.state() == ServiceIpcActivity::State::Run) measure();
//   });
//
// The launch configuration is the property list "<executable>.launch.plist" beside the daemon's executable:
//   { "BackgroundActivities": { ID: { "Interval": seconds, "Priority": "Maintenance" | "Utility" } } }
// An activity it does not name runs only when asked.
class ServiceIpcActivity : public std::enable_shared_from_this<ServiceIpcActivity> {
public:
    enum class State : int64_t { CheckIn = 0, Wait = 1, Run = 2, Defer = 3, Continue = 4, Done = 5 };
    using Handler = std::function<void(ServiceIpcActivity&)>;

    static constexpr const char* kActivitiesKey = "BackgroundActivities";
    static constexpr const char* kIntervalKey = "Interval";
    static constexpr const char* kPriorityKey = "Priority";
    // The service a registered activity listens on for requests: this prefix and its identifier.
    static constexpr const char* kServicePrefix = "activity.";

    // Registers on the main queue. The configuration comes from `launchConfiguration` when given, else from
    // the file beside this process's executable. An identifier that is registered already is refused.
    static Result<std::shared_ptr<ServiceIpcActivity>> registerActivity(
        std::string identifier, Handler handler, std::filesystem::path launchConfiguration = {});
    ~ServiceIpcActivity();

    const std::string& identifier() const { return m_identifier; }
    // The state of the run under way (Wait between runs).
    State state() const { return m_state; }
    // The activity's entry of the launch configuration (criteria included); empty when it names none.
    const Dictionary& criteria() const { return m_criteria; }
    // Seconds between scheduled runs; 0 when none are scheduled.
    double interval() const { return m_interval; }
    // Ends the schedule and the request service; no run follows.
    void unregister();

    // Asks the activity registered under `identifier` on this root for a run and waits until it has ended
    // (another process, or this one when its main run loop turns). Fails when none is registered.
    static Status requestRun(std::string_view identifier);

private:
    ServiceIpcActivity(std::string identifier, Handler handler);
    void perform(State state);
    struct Service;

    std::string m_identifier;
    Handler m_handler;
    State m_state = State::Wait;
    Dictionary m_criteria;
    double m_interval = 0;
    std::shared_ptr<Service> m_service;
};

using ServiceIpcActivityPtr = std::shared_ptr<ServiceIpcActivity>;

}
