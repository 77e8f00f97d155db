#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vyra {

// Tells an app that one key of its preferences was changed by another program, so the app can act on it
// (reload, push to the watch). Each message is also posted system-wide (CrossProcessNotify, under
// "com.quelm.apppreferences.changed.<app>") and recorded for tests. Receivers of this process are called on
// the main queue, in the order the messages were sent.
class AppPreferencesChangedMessage {
public:
    static constexpr const char* kNotificationPrefix = "com.quelm.apppreferences.changed.";

    struct Message {
        std::string app;
        std::string key;
        friend bool operator==(const Message&, const Message&) = default;
    };
    using Receiver = std::function<void(const Message&)>;

    static void send(const std::string& app, const std::string& key);

    // Returns a token for removeReceiver.
    static int addReceiver(const std::string& app, Receiver receiver);
    static void removeReceiver(int token);

    // Every message sent since the last clear, in order.
    static std::vector<Message> sentMessages();
    static void clearSentMessages();
};

}
