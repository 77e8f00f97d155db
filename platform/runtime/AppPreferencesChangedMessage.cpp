/*
 * Records each preference message, posts it to other processes and hands it to matching receivers
 * of this one. A single mutex-guarded registry holds the sent list and the receivers, so calls may
 * come from different threads. Delivery is a main queue task, so send() doesn't wait for
 * receivers.
 */
#include "platform/runtime/AppPreferencesChangedMessage.h"

#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"

#include <map>
#include <mutex>

namespace vyra {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<AppPreferencesChangedMessage::Message> sent;
    // Keyed by rising token, so receivers are called in the order they were added.
    std::map<int, std::pair<std::string, AppPreferencesChangedMessage::Receiver>> receivers;
    int nextToken = 1;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

}

void AppPreferencesChangedMessage::send(const std::string& app, const std::string& key)
{
    Message message { app, key };
    {
        std::lock_guard lock(registry().lock);
        registry().sent.push_back(message);
    }
    (void)CrossProcessNotify::post(kNotificationPrefix + app);
    TaskQueues::main()->async([message] {
        // Receivers are matched when the task runs, so one added after send() can still be called.
        // They are copied and called outside the lock because the mutex isn't recursive: a
        // receiver that adds, removes or sends would otherwise deadlock.
        std::vector<Receiver> matching;
        {
            std::lock_guard lock(registry().lock);
            for (const auto& [token, entry] : registry().receivers) {
                if (entry.first == message.app)
                    matching.push_back(entry.second);
            }
        }
        for (const auto& receiver : matching)
            receiver(message);
    });
}

int AppPreferencesChangedMessage::addReceiver(const std::string& app, Receiver receiver)
{
    std::lock_guard lock(registry().lock);
    int token = registry().nextToken++;
    registry().receivers[token] = { app, std::move(receiver) };
    return token;
}

void AppPreferencesChangedMessage::removeReceiver(int token)
{
    std::lock_guard lock(registry().lock);
    registry().receivers.erase(token);
}

std::vector<AppPreferencesChangedMessage::Message> AppPreferencesChangedMessage::sentMessages()
{
    std::lock_guard lock(registry().lock);
    return registry().sent;
}

void AppPreferencesChangedMessage::clearSentMessages()
{
    std::lock_guard lock(registry().lock);
    registry().sent.clear();
}

}
