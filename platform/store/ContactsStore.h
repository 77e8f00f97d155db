#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class SqliteDatabase;
class SqliteStatement;

// The phone's address book: one SQLite file under the root that every program of the phone shares, and the
// phone's own contact display settings (its "com.quelm.PeoplePicker" preferences), which the contact panes
// summarise and mirror to the watch.
//
//   auto book = ContactsStore::create();           // null when the file cannot be opened
//   int token = book->registerExternalChangeCallback([] { ... reload ... });
//   book->unregisterExternalChangeCallback(token);
//
// A change saved by any program is announced system-wide; each registered callback runs on the main queue.
class ContactsStore {
public:
    // Whether the text holds an emoji (a pictograph, a character shown as emoji by default, or one turned into
    // an emoji by a following presentation selector or keycap mark).
    static bool containsEmoji(std::string_view text);

    static constexpr const char* kDatabasePath = "/var/user/Library/AddressBook/AddressBook.sqlitedb";
    static constexpr const char* kExternalChangeNotification = "com.quelm.AddressBook.ExternalChange";
    static constexpr const char* kSettingsDomain = "com.quelm.PeoplePicker";
    // Keys of the settings domain (the watch's copy uses the same keys).
    static constexpr const char* kSortOrderKey = "contactsSortOrder";
    static constexpr const char* kNameOrderingKey = "personNameOrdering";
    static constexpr const char* kShortNameFormatEnabledKey = "personShortNameFormatEnabled";
    static constexpr const char* kShortNameFormatKey = "personShortNameFormat";
    static constexpr const char* kShortNamePreferNicknamesKey = "personShortNamePreferNicknames";

    struct Person {
        int64_t identifier = 0;
        std::string firstName;
        std::string lastName;
        std::string nickname;
    };

    // Whether programs of the phone may read the address book; the user's choice, kept in the phone's privacy
    // domain (absent: authorized). A book made without access reads as empty.
    enum class AuthorizationStatus : int64_t { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    static constexpr const char* kPrivacyDomain = "com.quelm.vyra.privacy";
    static constexpr const char* kAuthorizationKey = "AddressBookAuthorization";
    static AuthorizationStatus authorizationStatus();
    static Status setAuthorizationStatus(AuthorizationStatus status);

    static std::shared_ptr<ContactsStore> create();
    ~ContactsStore();
    bool hasAccess() const { return m_hasAccess; }

    // Saves a new person (its identifier is assigned) and announces the change.
    Result<int64_t> addPerson(const Person& person);
    Result<std::vector<Person>> people();

    // Phone numbers and e-mail addresses of people, each with its label; looked up by their canonical form.
    enum class Property { PhoneNumber = 1, EmailAddress = 2 };
    static constexpr int64_t kInvalidRecordID = -1;
    // Labels of values the system itself makes (shown through the caller's strings table).
    static constexpr const char* kHomeLabel = "home";
    static constexpr const char* kMainPhoneLabel = "main";
    static constexpr const char* kPhoneProductLabel = "vyraphone";
    // A label as a card shows it: the system's own labels by name ("Mobile", "Phone"), others as stored.
    static std::string localizedLabel(const std::string& label);
    struct LabeledValue {
        Property property = Property::PhoneNumber;
        std::string label;
        std::string value;
    };
    struct Match {
        Person person;
        std::string label;
    };
    Status addValue(int64_t personID, const LabeledValue& value);
    // Saves people with their values in one transaction (all or none) and announces the change once; answers
    // their identifiers in order.
    struct NewPerson {
        Person person;
        std::vector<LabeledValue> values;
    };
    Result<std::vector<int64_t>> addPeople(const std::vector<NewPerson>& people);
    Result<std::vector<LabeledValue>> values(int64_t personID);
    std::optional<Person> person(int64_t personID);
    // The person with this number or address (in any spelling) and the label of the matching value.
    std::optional<Match> personForValue(Property property, const std::string& value);
    // "First Last", without the missing part.
    static std::string compositeName(const Person& person);
    // Forgets what this book read, so the next read sees other programs' changes.
    void revert();

    using ChangeCallback = std::function<void()>;
    int registerExternalChangeCallback(ChangeCallback callback);
    void unregisterExternalChangeCallback(int token);

    // The phone's display settings; absent values are the phone's defaults (sort by last name, first name
    // first, short names on as first names only, nicknames preferred). Flags are 0 or 1 as stored.
    struct DisplaySettings {
        int64_t sortOrdering = 1;
        int64_t compositeNameFormat = 0;
        int64_t shortNameFormatEnabled = 1;
        int64_t shortNameFormat = 2;
        int64_t shortNameFormatPrefersNicknames = 1;
    };
    static DisplaySettings phoneDisplaySettings();

private:
    explicit ContactsStore(std::unique_ptr<SqliteDatabase> database);
    void ensureObserving();
    Result<int64_t> insertPerson(const Person& person);
    Status insertValue(int64_t personID, const LabeledValue& value);

    std::unique_ptr<SqliteDatabase> m_database;
    bool m_hasAccess = true;
    // Lookups come by the thousand (a list titling its rows): the statement is prepared once.
    std::mutex m_lookupMutex;
    std::unique_ptr<SqliteStatement> m_lookup;
    std::mutex m_mutex;
    std::map<int, ChangeCallback> m_callbacks;
    int m_nextToken = 1;
    int m_dispatchToken = 0;
    std::shared_ptr<bool> m_alive;
};

using ContactsStorePtr = std::shared_ptr<ContactsStore>;

}
