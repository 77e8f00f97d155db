/*
 * Keeps people and their phone numbers and e-mail addresses in two SQLite tables, and tells
 * listeners when they change. Reads need m_hasAccess; without it they return nothing rather than
 * an error, so callers see an empty book. Single and batch writes share insertPerson() and
 * insertValue(), which stay silent, while the public methods around them post the change
 * notification. That notification comes back on the main queue and is passed to the registered
 * callbacks. Authorization and name display settings live in preference domains, not in the
 * database.
 */
#include "platform/store/ContactsStore.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/watch/TouchFriendsDirectory.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vyra {

ContactsStore::AuthorizationStatus ContactsStore::authorizationStatus()
{
    auto privacy = PrefsDomainStore::forDomain(kPrivacyDomain);
    (void)privacy->synchronize();
    bool exists = false;
    int64_t stored = privacy->integerForKey(kAuthorizationKey, &exists);
    // No stored setting counts as permission, whereas a number outside the enum's range counts as
    // refusal, so an unreadable state does not open the book.
    if (!exists)
        return AuthorizationStatus::Authorized;
    if (stored < int64_t(AuthorizationStatus::NotDetermined) || stored > int64_t(AuthorizationStatus::Authorized))
        return AuthorizationStatus::Denied;
    return AuthorizationStatus(stored);
}

Status ContactsStore::setAuthorizationStatus(AuthorizationStatus authorization)
{
    auto privacy = PrefsDomainStore::forDomain(kPrivacyDomain);
    if (auto written = privacy->setIntegerForKey(int64_t(authorization), kAuthorizationKey); !written.ok())
        return written;
    return privacy->synchronize();
}

std::shared_ptr<ContactsStore> ContactsStore::create()
{
    // Null is returned if the file cannot be opened or either table cannot be set up, so callers
    // have to check the result. IF NOT EXISTS lets the same statements run on a new file and on an
    // existing one.
    auto database = SqliteDatabase::open(ContainerPaths::resolve(kDatabasePath));
    if (!database.ok())
        return nullptr;
    auto& db = *database.value();
    if (!db.execute("CREATE TABLE IF NOT EXISTS people (id INTEGER PRIMARY KEY, first TEXT NOT NULL, "
                    "last TEXT NOT NULL, nickname TEXT NOT NULL)")
             .ok())
        return nullptr;
    if (!db.execute("CREATE TABLE IF NOT EXISTS person_values (person_id INTEGER NOT NULL, property INTEGER NOT NULL, "
                    "label TEXT NOT NULL, value TEXT NOT NULL, canonical TEXT NOT NULL); "
                    "CREATE INDEX IF NOT EXISTS person_values_canonical ON person_values (property, canonical)")
             .ok())
        return nullptr;
    auto book = std::shared_ptr<ContactsStore>(new ContactsStore(std::move(database.value())));
    // Access is decided once, here. setAuthorizationStatus() does not touch this field, so a book
    // that is already open keeps the answer it started with.
    book->m_hasAccess = authorizationStatus() == AuthorizationStatus::Authorized;
    return book;
}

ContactsStore::ContactsStore(std::unique_ptr<SqliteDatabase> database)
    : m_database(std::move(database))
    , m_alive(std::make_shared<bool>(true))
{
}

ContactsStore::~ContactsStore()
{
    // The token is above 0 only after a successful registration; otherwise there is nothing to
    // cancel.
    if (m_dispatchToken > 0)
        CrossProcessNotify::cancel(m_dispatchToken);
}

// Posts no notification, so addPeople() can insert many rows and announce them once.
Result<int64_t> ContactsStore::insertPerson(const Person& person)
{
    auto status = m_database->run("INSERT INTO people (first, last, nickname) VALUES (?, ?, ?)",
        { Value(person.firstName), Value(person.lastName), Value(person.nickname) });
    if (!status.ok())
        return status.error();
    return m_database->lastInsertRowID();
}

Status ContactsStore::insertValue(int64_t personID, const LabeledValue& value)
{
    // The value is stored twice: as typed, for display, and in canonical form, for lookup.
    // personForValue() applies the same canonicalRawForm() to its argument; if that function's
    // results changed, rows already stored would no longer match.
    return m_database->run(
        "INSERT INTO person_values (person_id, property, label, value, canonical) VALUES (?, ?, ?, ?, ?)",
        { Value(personID), Value(int64_t(value.property)), Value(value.label), Value(value.value),
            Value(TouchFriendsDirectory::canonicalRawForm(value.value)) });
}

Result<int64_t> ContactsStore::addPerson(const Person& person)
{
    auto identifier = insertPerson(person);
    if (identifier.ok())
        (void)CrossProcessNotify::post(kExternalChangeNotification);
    return identifier;
}

Status ContactsStore::addValue(int64_t personID, const LabeledValue& value)
{
    auto status = insertValue(personID, value);
    if (status.ok())
        (void)CrossProcessNotify::post(kExternalChangeNotification);
    return status;
}

Result<std::vector<int64_t>> ContactsStore::addPeople(const std::vector<NewPerson>& people)
{
    std::vector<int64_t> identifiers;
    // The whole batch runs in one transaction. The first failed insert ends the loop and its error
    // is returned, without a notification. On success the ids are in the order of `people`, and
    // listeners are woken once however many rows were added.
    auto status = m_database->transaction([&]() -> Status {
        for (const auto& entry : people) {
            auto identifier = insertPerson(entry.person);
            if (!identifier.ok())
                return identifier.error();
            for (const auto& value : entry.values) {
                if (auto inserted = insertValue(identifier.value(), value); !inserted.ok())
                    return inserted;
            }
            identifiers.push_back(identifier.value());
        }
        return {};
    });
    if (!status.ok())
        return status.error();
    (void)CrossProcessNotify::post(kExternalChangeNotification);
    return identifiers;
}

Result<std::vector<ContactsStore::LabeledValue>> ContactsStore::values(int64_t personID)
{
    // An empty success, not an error: callers cannot tell denied access from a person without
    // values.
    if (!m_hasAccess)
        return std::vector<LabeledValue> {};
    auto statement = m_database->prepare(
        "SELECT property, label, value FROM person_values WHERE person_id = ? ORDER BY rowid", { Value(personID) });
    if (!statement.ok())
        return statement.error();
    std::vector<LabeledValue> result;
    auto read = statement->forEachRow([&](const SqliteStatement& row) {
        result.push_back({ Property(row.columnInteger(0)), row.column(1).toString(), row.column(2).toString() });
    });
    if (!read.ok())
        return read.error();
    return result;
}

std::optional<ContactsStore::Match> ContactsStore::personForValue(Property property, const std::string& value)
{
    if (!m_hasAccess)
        return std::nullopt;
    // One prepared statement is shared by all callers, so the lock has to cover binding, stepping
    // and copying the columns; a second thread in between would replace the row being read.
    std::lock_guard lock(m_lookupMutex);
    // Prepared on first use and kept for later lookups. If preparing fails, m_lookup stays null
    // and the next call tries again.
    if (!m_lookup) {
        auto prepared
            = m_database->prepare("SELECT p.id, p.first, p.last, p.nickname, v.label FROM person_values v "
                                  "JOIN people p ON p.id = v.person_id WHERE v.property = ? AND v.canonical = ? "
                                  "ORDER BY v.rowid LIMIT 1");
        if (!prepared.ok())
            return std::nullopt;
        m_lookup = std::make_unique<SqliteStatement>(std::move(prepared.value()));
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset, so it is reset
    // before new arguments go in.
    auto& statement = *m_lookup;
    (void)statement.reset();
    if (!statement.bind(1, Value(int64_t(property))).ok()
        || !statement.bind(2, Value(TouchFriendsDirectory::canonicalRawForm(value))).ok())
        return std::nullopt;
    auto row = statement.step();
    std::optional<Match> match;
    // The texts are copied out here because the reset below discards the row. When several people
    // share a value, the one whose value was inserted first wins.
    if (row.ok() && row.value())
        match = Match { { statement.columnInteger(0), statement.column(1).toString(), statement.column(2).toString(),
                            statement.column(3).toString() },
            statement.column(4).toString() };
    // Done with the row: a reset statement holds no read lock on the file.
    (void)statement.reset();
    return match;
}

std::string ContactsStore::localizedLabel(const std::string& label)
{
    static const std::map<std::string, std::string> names = { { "mobile", "Mobile" }, { kHomeLabel, "Home" },
        { "work", "Work" }, { kMainPhoneLabel, "Main" }, { kPhoneProductLabel, "Phone" } };
    // Labels outside the table, such as ones a user made up, are shown as they are.
    auto it = names.find(label);
    return it == names.end() ? label : it->second;
}

std::string ContactsStore::compositeName(const Person& person)
{
    // The space is added only when both parts exist: "Ann" and "Lee" give "Ann Lee", "Lee" alone
    // gives "Lee", and two empty names give an empty string, which callers have to handle.
    if (person.firstName.empty())
        return person.lastName;
    if (person.lastName.empty())
        return person.firstName;
    return person.firstName + " " + person.lastName;
}

std::optional<ContactsStore::Person> ContactsStore::person(int64_t personID)
{
    if (!m_hasAccess)
        return std::nullopt;
    auto statement
        = m_database->prepare("SELECT id, first, last, nickname FROM people WHERE id = ?", { Value(personID) });
    if (!statement.ok())
        return std::nullopt;
    // A failed step and an id with no record both end as nullopt.
    auto row = statement->step();
    if (!row.ok() || !row.value())
        return std::nullopt;
    return Person { statement->columnInteger(0), statement->column(1).toString(), statement->column(2).toString(),
        statement->column(3).toString() };
}

Result<std::vector<ContactsStore::Person>> ContactsStore::people()
{
    if (!m_hasAccess)
        return std::vector<Person> {};
    auto statement = m_database->prepare("SELECT id, first, last, nickname FROM people ORDER BY id");
    if (!statement.ok())
        return statement.error();
    std::vector<Person> result;
    auto read = statement->forEachRow([&](const SqliteStatement& row) {
        result.push_back(
            { row.columnInteger(0), row.column(1).toString(), row.column(2).toString(), row.column(3).toString() });
    });
    if (!read.ok())
        return read.error();
    return result;
}

void ContactsStore::revert()
{
    // Reads go to the file each time: nothing is held that could be stale.
}

// Registers with the system notification on the first callback only. The caller holds m_mutex,
// which also guards m_dispatchToken. A failed registration leaves the token unset, so the next
// callback added tries again.
void ContactsStore::ensureObserving()
{
    if (m_dispatchToken > 0)
        return;
    // The handler captures a raw `this`, and a call may still be queued when the book is
    // destroyed. The weak flag expires with the book, so such a call returns before touching any
    // member.
    std::weak_ptr<bool> alive = m_alive;
    auto registered
        = CrossProcessNotify::registerDispatch(kExternalChangeNotification, TaskQueues::main(), [this, alive](int) {
              if (!alive.lock())
                  return;
              // The callbacks are copied under the lock and run after it is released, so a
              // callback may register or unregister without deadlocking. A callback removed by an
              // earlier one in the same round still runs that once.
              std::vector<ChangeCallback> callbacks;
              {
                  std::lock_guard lock(m_mutex);
                  for (auto& [token, callback] : m_callbacks)
                      callbacks.push_back(callback);
              }
              for (auto& callback : callbacks)
                  callback();
          });
    if (registered.ok())
        m_dispatchToken = registered.value();
}

int ContactsStore::registerExternalChangeCallback(ChangeCallback callback)
{
    std::lock_guard lock(m_mutex);
    ensureObserving();
    int token = m_nextToken++;
    m_callbacks[token] = std::move(callback);
    return token;
}

void ContactsStore::unregisterExternalChangeCallback(int token)
{
    std::lock_guard lock(m_mutex);
    m_callbacks.erase(token);
}

ContactsStore::DisplaySettings ContactsStore::phoneDisplaySettings()
{
    auto phone = PrefsDomainStore::forDomain(kSettingsDomain);
    (void)phone->synchronize();
    DisplaySettings settings;
    // A missing key leaves the default from DisplaySettings untouched; storing the returned
    // integer regardless would overwrite it.
    auto read = [&phone](const char* key, int64_t& into) {
        bool exists = false;
        int64_t value = phone->integerForKey(key, &exists);
        if (exists)
            into = value;
    };
    read(kSortOrderKey, settings.sortOrdering);
    read(kNameOrderingKey, settings.compositeNameFormat);
    read(kShortNameFormatEnabledKey, settings.shortNameFormatEnabled);
    read(kShortNameFormatKey, settings.shortNameFormat);
    read(kShortNamePreferNicknamesKey, settings.shortNameFormatPrefersNicknames);
    return settings;
}

bool ContactsStore::containsEmoji(std::string_view text)
{
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 character = 0;
        // U8_NEXT moves `offset` past the character it decodes, which is what ends the loop.
        // Malformed bytes give a negative value and are skipped, so broken UTF-8 does not stop the
        // scan.
        U8_NEXT(text.data(), offset, length, character);
        if (character < 0)
            continue;
        // The two literal code points catch sequences whose first character has neither property.
        // A plain "1" is not a match, but U+0031 U+FE0F U+20E3 is found at its second code point.
        if (character == 0xFE0F || character == 0x20E3 || u_hasBinaryProperty(character, UCHAR_EMOJI_PRESENTATION)
            || u_hasBinaryProperty(character, UCHAR_EXTENDED_PICTOGRAPHIC))
            return true;
    }
    return false;
}

}
