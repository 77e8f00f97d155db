/*
 * Classifies and normalizes addresses, and keeps two lists built on that: friends in fixed slots
 * and blocked addresses. Each manager's create() loads its property list, skipping entries it
 * can't use, and its save() goes through writeList() to the file and then the watch. Friend edits
 * stay in memory until the caller runs save(), while block list edits save themselves. Both post
 * their notification with shared_from_this(), so a manager must be owned by a shared_ptr, as
 * create() arranges. Nothing here locks, so callers must keep concurrent use of one manager apart.
 */
#include "platform/watch/TouchFriendsDirectory.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vyra {

namespace {

constexpr const char* kNameKey = "displayName";
constexpr const char* kPersonKey = "personID";
constexpr const char* kDestinationKey = "destination";
constexpr const char* kPositionKey = "position";

std::string trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string digitsOf(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
    return digits;
}

// A failed read gives a default Value instead of an error, so callers test isArray() before using
// it.
Value readList(const char* devicePath)
{
    auto value = PropertyListCodec::readFile(ContainerPaths::resolve(devicePath));
    return value.ok() ? value.value() : Value();
}

// The file comes first, and a failed write returns before the watch's domain is touched. The
// Status comes from the file write or the final domain sync; the results of the two accessor calls
// are dropped.
Status writeList(const char* devicePath, const char* watchKey, const Value& list)
{
    if (auto status
        = PropertyListCodec::writeFile(list, ContainerPaths::resolve(devicePath), PropertyListCodec::Format::Xml);
        !status)
        return status;
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(TouchFriendsDirectory::kWatchDomain);
    // With no watch bound, the list is kept in the file alone and the call ends here with a
    // default Status.
    if (!accessor->isBound())
        return {};
    (void)accessor->setObjectForKey(list, watchKey);
    (void)accessor->synchronize();
    return WatchPrefsSyncManager::create()->synchronizeVeskDomain(TouchFriendsDirectory::kWatchDomain, { watchKey });
}

}

TouchFriendsDirectory::DestinationType TouchFriendsDirectory::destinationType(const std::string& address)
{
    std::string text = trimmed(address);
    if (text.empty())
        return kDestinationUnknown;
    // An @ decides before the characters are checked, so letters and digits around it don't matter
    // and the address is not validated further.
    if (text.find('@') != std::string::npos)
        return kDestinationEmailAddress;
    bool anyDigit = false;
    for (char c : text) {
        // One character outside the digits and the listed punctuation makes the whole text
        // unknown. strchr tests single bytes, so the two-byte sequence at the end of the set is
        // accepted byte by byte.
        if (std::isdigit(static_cast<unsigned char>(c)))
            anyDigit = true;
        else if (!std::strchr("+-() .\xc2\xa0", c))
            return kDestinationUnknown;
    }
    // Punctuation alone, such as "+()", is not a number.
    return anyDigit ? kDestinationPhoneNumber : kDestinationUnknown;
}

// Applying this to its own result changes nothing, which the managers rely on when they pass a
// canonical form to isBlocked(), where it is converted again.
std::string TouchFriendsDirectory::canonicalRawForm(const std::string& address)
{
    std::string text = trimmed(address);
    switch (destinationType(text)) {
    case kDestinationPhoneNumber: {
        std::string digits = digitsOf(text);
        // The plus must be kept before the length tests: without it, a foreign number that has ten
        // digits would be given the prefix +1.
        if (text.front() == '+')
            return "+" + digits;
        // "(555) 123-4567" has ten digits and becomes "+15551234567"; "1 555 123 4567" has eleven
        // and reaches the same form below.
        if (digits.size() == 10)
            return "+1" + digits;
        if (digits.size() == 11 && digits.front() == '1')
            return "+" + digits;
        // Other lengths, such as the short code "12345", stay bare digits without a plus.
        return digits;
    }
    case kDestinationEmailAddress: {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }
    default:
        return text;
    }
}

std::string TouchFriendsDirectory::formattedPhoneNumber(const std::string& address)
{
    if (destinationType(address) != kDestinationPhoneNumber)
        return address;
    std::string canonical = canonicalRawForm(address);
    // Twelve characters are "+1" and ten digits, so the fixed cuts below stay in range:
    // "+15551234567" gives d = "5551234567" and the result "+1 (555) 123-4567".
    if (canonical.size() == 12 && canonical.compare(0, 2, "+1") == 0) {
        std::string d = canonical.substr(2);
        return "+1 (" + d.substr(0, 3) + ") " + d.substr(3, 3) + "-" + d.substr(6);
    }
    return address;
}

Dictionary TouchFriend::dictionary() const
{
    Dictionary d;
    d[kNameKey] = Value(displayName);
    d[kPersonKey] = Value(personID);
    d[kDestinationKey] = Value(primaryDestination);
    return d;
}

// Only the destination is required. A missing name stays empty, and a missing or non-integer ID
// stays kInvalidRecordID.
std::optional<TouchFriend> TouchFriend::fromDictionary(const Dictionary& d)
{
    auto destination = d.find(kDestinationKey);
    if (destination == d.end() || !destination->second.isString() || destination->second.toString().empty())
        return std::nullopt;
    TouchFriend person;
    person.primaryDestination = destination->second.toString();
    if (auto name = d.find(kNameKey); name != d.end())
        person.displayName = name->second.toString();
    if (auto id = d.find(kPersonKey); id != d.end() && id->second.isInteger())
        person.personID = id->second.toInteger();
    return person;
}

std::shared_ptr<TouchFriendListManager> TouchFriendListManager::create()
{
    auto manager = std::make_shared<TouchFriendListManager>();
    Value stored = readList(TouchFriendsDirectory::kFriendsPath);
    if (!stored.isArray())
        return manager;
    for (const auto& entry : stored.array()) {
        if (!entry.isDictionary())
            continue;
        const Dictionary& d = entry.dictionary();
        auto position = d.find(kPositionKey);
        auto person = TouchFriend::fromDictionary(d);
        // An entry without an integer position is dropped, because its place in the array says
        // nothing about its slot.
        if (!person || position == d.end() || !position->second.isInteger())
            continue;
        int64_t at = position->second.toInteger();
        // The range is checked while the value is still signed, before it becomes an index. If two
        // entries name one slot, the later one wins. Writing the slot directly also means that
        // loading posts no notification.
        if (at >= 0 && static_cast<size_t>(at) < kMaximumFriendCount)
            manager->m_slots[static_cast<size_t>(at)] = *person;
    }
    return manager;
}

std::optional<TouchFriend> TouchFriendListManager::friendAtPosition(size_t position) const
{
    // A position past the end answers the same as an empty slot.
    return position < m_slots.size() ? m_slots[position] : std::nullopt;
}

size_t TouchFriendListManager::friendCount() const
{
    return static_cast<size_t>(std::count_if(m_slots.begin(), m_slots.end(), [](auto& s) { return s.has_value(); }));
}

// Replaces whoever holds the slot. It looks for neither duplicates nor blocked addresses;
// touchFriendCanBeAdded() is the test for those.
bool TouchFriendListManager::setFriendAtPosition(const TouchFriend& person, size_t position)
{
    if (position >= m_slots.size() || person.primaryDestination.empty())
        return false;
    m_slots[position] = person;
    changed();
    return true;
}

bool TouchFriendListManager::removeFriendAtPosition(size_t position)
{
    if (position >= m_slots.size() || !m_slots[position])
        return false;
    m_slots[position].reset();
    changed();
    return true;
}

bool TouchFriendListManager::moveFriend(size_t from, size_t to)
{
    if (from >= m_slots.size() || to >= m_slots.size())
        return false;
    // Nothing moves, so this succeeds without a notification, even for an empty slot.
    if (from == to)
        return true;
    // The source may be empty: with a friend in slot 2 and none in slot 5, moving 5 to 2 puts that
    // friend in slot 5.
    std::swap(m_slots[from], m_slots[to]);
    changed();
    return true;
}

bool TouchFriendListManager::hasFriendWithDestination(const std::string& address) const
{
    std::string canonical = TouchFriendsDirectory::canonicalRawForm(address);
    return std::any_of(m_slots.begin(), m_slots.end(), [&](auto& slot) {
        // Slots keep the destination as it was given, so it is converted for each comparison.
        return slot && TouchFriendsDirectory::canonicalRawForm(slot->primaryDestination) == canonical;
    });
}

Status TouchFriendListManager::save()
{
    Array list;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i])
            continue;
        Dictionary d = m_slots[i]->dictionary();
        // Empty slots are left out, so each entry must carry its own position: friends in slots 0
        // and 4 become two entries with positions 0 and 4, and create() puts them back there.
        d[kPositionKey] = Value(int64_t(i));
        list.push_back(Value(std::move(d)));
    }
    return writeList(TouchFriendsDirectory::kFriendsPath, TouchFriendsDirectory::kWatchFriendsKey, Value(list));
}

void TouchFriendListManager::changed()
{
    EventCenter::defaultCenter().post(kFriendListChangedNotification, shared_from_this());
}

std::shared_ptr<TouchBlockListManager> TouchBlockListManager::create()
{
    auto manager = std::make_shared<TouchBlockListManager>();
    Value stored = readList(TouchFriendsDirectory::kBlockListPath);
    if (!stored.isArray())
        return manager;
    for (const auto& entry : stored.array()) {
        if (!entry.isString())
            continue;
        std::string canonical = TouchFriendsDirectory::canonicalRawForm(entry.toString());
        // Converting and checking here keeps the rule that m_entries holds canonical, non-empty,
        // distinct strings, whatever the file contains. The other methods compare against it
        // directly.
        if (!canonical.empty() && !manager->isBlocked(canonical))
            manager->m_entries.push_back(canonical);
    }
    return manager;
}

bool TouchBlockListManager::isBlocked(const std::string& address) const
{
    std::string canonical = TouchFriendsDirectory::canonicalRawForm(address);
    return std::find(m_entries.begin(), m_entries.end(), canonical) != m_entries.end();
}

// True means that the list in memory changed; the result of save() is not passed on. The
// notification follows the save, so observers run after the write was tried.
bool TouchBlockListManager::addEntry(const std::string& address)
{
    std::string canonical = TouchFriendsDirectory::canonicalRawForm(address);
    if (canonical.empty() || isBlocked(canonical))
        return false;
    m_entries.push_back(canonical);
    (void)save();
    EventCenter::defaultCenter().post(kBlockListChangedNotification, shared_from_this());
    return true;
}

bool TouchBlockListManager::removeEntry(const std::string& address)
{
    std::string canonical = TouchFriendsDirectory::canonicalRawForm(address);
    // Any spelling of a blocked address finds its entry, and since entries are distinct, erasing
    // one is enough.
    auto it = std::find(m_entries.begin(), m_entries.end(), canonical);
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    (void)save();
    EventCenter::defaultCenter().post(kBlockListChangedNotification, shared_from_this());
    return true;
}

Status TouchBlockListManager::save()
{
    Array list;
    for (const auto& entry : m_entries)
        list.push_back(Value(entry));
    return writeList(TouchFriendsDirectory::kBlockListPath, TouchFriendsDirectory::kWatchBlockListKey, Value(list));
}

// A null block list blocks nothing, and an empty destination list gives false. A person with a
// blocked number but a free e-mail address still passes, so the caller must choose the address
// that qualified.
bool touchFriendCanBeAdded(const TouchFriendListManager& friends, const TouchBlockListManager* blockList,
    const std::vector<std::string>& destinations)
{
    if (friends.isFull())
        return false;
    return std::any_of(destinations.begin(), destinations.end(), [&](const std::string& address) {
        return TouchFriendsDirectory::destinationType(address) != TouchFriendsDirectory::kDestinationUnknown
            && !friends.hasFriendWithDestination(address) && !(blockList && blockList->isBlocked(address));
    });
}

}
