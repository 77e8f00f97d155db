/*
 * Turns the manager's notifications into short name and detail pairs that a test can compare and
 * print. The recorder observes the default centre from its construction on and appends to a list
 * under a lock, as posts may come from several threads. A test either empties the list with take
 * or waits for a notice, running its own drain step between looks. The helper functions build
 * expected notices in the same wording as the recorder, and the two must change together.
 */
#pragma once

#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/QRXWiFiUnconfiguredAccessory.h"

#include "platform/runtime/EventCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace qrx::testing {

// A notice of the manager as a browser would see it: its name, and what it carries in short.
struct Notice {
    std::string name;
    std::string detail;
    bool operator==(const Notice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& notice)
{
    return out << notice.name << " [" << notice.detail << "]";
}

// The records' names, sorted, comma-separated.
inline std::string namesOf(const QRXAccessorySet& set)
{
    std::vector<std::string> names;
    for (const auto& record : set.allObjects())
        names.push_back(record->name().value_or("?"));
    // Makes the text independent of the set's own order: Plug and Lamp give "Lamp,Plug" either
    // way. An empty set gives an empty text.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

inline Notice stateNotice(int state)
{
    return { QRXWiFiUnconfiguredAccessoryBrowserDidUpdateState, "state " + std::to_string(state) };
}

// For status 0 and "Lamp" the detail is "status 0 Lamp", which the recorder puts together from two
// separate entries of the notification.
inline Notice finishedNotice(int status, const std::string& name)
{
    return { QRXWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory,
        "status " + std::to_string(status) + " " + name };
}

// Writes down every notice of the manager on the default centre, from whichever thread posts it.
class QRXNoticeRecorder {
public:
    QRXNoticeRecorder()
    {
        m_token = vyra::EventCenter::defaultCenter().observe("", [this](const vyra::Notification& notification) {
            // Searching backwards from position 0 can match only at the start, so this keeps the
            // names that begin with "QRX" and drops other notices of the centre.
            if (notification.name.rfind("QRX", 0) != 0)
                return;
            Notice notice { notification.name, {} };
            if (auto state = notification.userInfo.find(QRXWiFiUnconfiguredAccessoryNotificationBrowserState);
                state != notification.userInfo.end())
                notice.detail = "state " + std::to_string(state->second.toInteger());
            if (auto status = notification.userInfo.find(QRXWiFiUnconfiguredAccessoryBrowserConfigurationStatus);
                status != notification.userInfo.end())
                notice.detail = "status " + std::to_string(status->second.toInteger());
            // The key decides the type: the cast is unchecked, so only a QRXAccessorySet may be
            // stored under it.
            if (auto set = notification.objectInfo.find(QRXWiFiUnconfiguredAccessoriesSet);
                set != notification.objectInfo.end())
                notice.detail = namesOf(static_cast<const QRXAccessorySet&>(*set->second));
            // Comes last because it appends: the name has to follow the status text written above.
            if (auto record = notification.objectInfo.find(QRXWiFiUnconfiguredAccessoryConfigured);
                record != notification.objectInfo.end())
                notice.detail
                    += " " + static_cast<const QRXWiFiUnconfiguredAccessory&>(*record->second).name().value_or("?");
            // Locked only now, so the texts are built without holding up a thread that waits or
            // takes.
            std::lock_guard lock(m_mutex);
            m_notices.push_back(std::move(notice));
            m_changed.notify_all();
        });
    }

    std::vector<Notice> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_notices, {});
    }

    // Whether `notice` came within `seconds` of real time (another process posts it), running `drain` between.
    template <typename Drain> bool waitFor(const Notice& notice, Drain drain, double seconds = 30)
    {
        // The notice is looked up but not removed, so a second wait for an equal one succeeds at
        // once unless take was called between.
        return waitUntil(
            [&] { return std::find(m_notices.begin(), m_notices.end(), notice) != m_notices.end(); }, drain, seconds);
    }

    // Whether `done` (asked under the recorder's lock) came true within `seconds` of real time.
    template <typename Done, typename Drain> bool waitUntil(Done done, Drain drain, double seconds = 30)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Runs without the lock, because a notice posted from inside drain is recorded on this
            // thread and needs it.
            drain();
            std::unique_lock lock(m_mutex);
            if (done())
                return true;
            // Checked after `done`, so even a wait of 0 seconds drains and looks once.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // A short wait instead of one up to the deadline: drain must keep running even when no
            // notice arrives to wake this thread.
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    // Declared last and so released first, while the list and lock its callback uses still exist.
    vyra::EventCenter::TokenPtr m_token;
};

}
