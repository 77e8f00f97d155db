#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The friends the watch's touch-message app offers (twelve slots, one per clock position) and the addresses it
// accepts nothing from. Both live in files under the root; saving sends them to the paired watch (the per-watch
// domain "com.quelm.QJ", keys "Friends" and "BlockList"), where tests read them.
//
//   auto friends = TouchFriendListManager::create();
//   friends->setFriendAtPosition(TouchFriend { "Ada", 7, "+15551234567" }, 0);
//   friends->save();
//
// Managers post their change notification (on the posting thread, with the manager as sender) after every
// change; a change is written to the file at once, the watch hears of it on save().
class TouchFriendsDirectory {
public:
    static constexpr const char* kFriendsPath = "/var/user/Library/TouchFriends/Friends.plist";
    static constexpr const char* kBlockListPath = "/var/user/Library/TouchFriends/BlockList.plist";
    static constexpr const char* kWatchDomain = "com.quelm.QJ";
    static constexpr const char* kWatchFriendsKey = "Friends";
    static constexpr const char* kWatchBlockListKey = "BlockList";
    static constexpr int64_t kInvalidRecordID = -1;

    enum DestinationType : int { kDestinationUnknown = 0, kDestinationPhoneNumber = 1, kDestinationEmailAddress = 2 };
    static DestinationType destinationType(const std::string& address);
    // One spelling per address: a phone number as "+" and its digits (ten digits taken as a national number of
    // the default region "+1"), an e-mail address trimmed and in lower case, anything else trimmed.
    static std::string canonicalRawForm(const std::string& address);
    // A phone number as text messages show it: "(555) 123-4567", "+1 (555) 123-4567"; other forms as given.
    static std::string formattedPhoneNumber(const std::string& address);
};

struct TouchFriend {
    std::string displayName;
    int64_t personID = TouchFriendsDirectory::kInvalidRecordID;
    std::string primaryDestination;

    Dictionary dictionary() const;
    static std::optional<TouchFriend> fromDictionary(const Dictionary& dictionary);
    friend bool operator==(const TouchFriend&, const TouchFriend&) = default;
};

class TouchFriendListManager : public Object {
public:
    static constexpr size_t kMaximumFriendCount = 12;
    static constexpr const char* kFriendListChangedNotification = "TouchFriendsDirectoryFriendListChanged";

    // Reads the list file (an unreadable or missing file is an empty list).
    static std::shared_ptr<TouchFriendListManager> create();
    std::string className() const override { return "TouchFriendListManager"; }

    size_t slotCount() const { return kMaximumFriendCount; }
    size_t maximumFriendCount() const { return kMaximumFriendCount; }
    std::optional<TouchFriend> friendAtPosition(size_t position) const;
    size_t friendCount() const;
    bool isFull() const { return friendCount() >= kMaximumFriendCount; }
    // Refused (false) for a position past the slots.
    bool setFriendAtPosition(const TouchFriend& person, size_t position);
    bool removeFriendAtPosition(size_t position);
    // The friend at `from` goes to `to`; whatever was at `to` takes `from`. Refused outside the slots.
    bool moveFriend(size_t from, size_t to);
    bool hasFriendWithDestination(const std::string& address) const;
    // Writes the file and sends the list to the watch.
    Status save();

private:
    void changed();
    std::vector<std::optional<TouchFriend>> m_slots = std::vector<std::optional<TouchFriend>>(kMaximumFriendCount);
};

class TouchBlockListManager : public Object {
public:
    static constexpr const char* kBlockListChangedNotification = "TouchFriendsDirectoryBlockListChanged";

    static std::shared_ptr<TouchBlockListManager> create();
    std::string className() const override { return "TouchBlockListManager"; }

    const std::vector<std::string>& entries() const { return m_entries; }
    // Compares canonical forms, so another spelling of a blocked number is blocked too.
    bool isBlocked(const std::string& address) const;
    // Adds the canonical form; false when it is empty or already blocked. Saved and sent at once.
    bool addEntry(const std::string& address);
    bool removeEntry(const std::string& address);

private:
    Status save();
    std::vector<std::string> m_entries;
};

// Whether a person may become a friend: the list has room and at least one of the person's phone numbers and
// e-mail addresses is neither blocked nor already a friend's.
bool touchFriendCanBeAdded(const TouchFriendListManager& friends, const TouchBlockListManager* blockList,
    const std::vector<std::string>& destinations);

}
