#include "platform/store/ContactsStore.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/SqliteDatabase.h"

namespace vyra {

std::shared_ptr<ContactsStore> ContactsStore::create()
{
    auto database = SqliteDatabase::open(ContainerPaths::resolve(kDatabasePath));
    if (!database.ok())
        return nullptr;
    auto& db = *database.value();
    if (!db.execute("CREATE TABLE IF NOT EXISTS people (id INTEGER PRIMARY KEY, first TEXT NOT NULL, "
                    "last TEXT NOT NULL, nickname TEXT NOT NULL)")
             .ok())
        return nullptr;
    return std::shared_ptr<ContactsStore>(new ContactsStore(std::move(database.value())));
}

ContactsStore::ContactsStore(std::unique_ptr<SqliteDatabase> database)
    : m_database(std::move(database))
    , m_alive(std::make_shared<bool>(true))
{
}

ContactsStore::~ContactsStore()
{
    if (m_dispatchToken > 0)
        CrossProcessNotify::cancel(m_dispatchToken);
}

Result<int64_t> ContactsStore::addPerson(const Person& person)
{
    auto status = m_database->run("INSERT INTO people (first, last, nickname) VALUES (?, ?, ?)",
        { Value(person.firstName), Value(person.lastName), Value(person.nickname) });
    if (!status.ok())
        return status.error();
    int64_t identifier = m_database->lastInsertRowID();
    (void)CrossProcessNotify::post(kExternalChangeNotification);
    return identifier;
}

Result<std::vector<ContactsStore::Person>> ContactsStore::people()
{
    auto statement = m_database->prepare("SELECT id, first, last, nickname FROM people ORDER BY id");
    if (!statement.ok())
        return statement.error();
    std::vector<Person> result;
    while (true) {
        auto row = statement->step();
        if (!row.ok())
            return row.error();
        if (!row.value())
            break;
        result.push_back({ statement->columnInteger(0), statement->column(1).toString(),
            statement->column(2).toString(), statement->column(3).toString() });
    }
    return result;
}

void ContactsStore::revert()
{
    // Reads go to the file each time: nothing is held that could be stale.
}

void ContactsStore::ensureObserving()
{
    if (m_dispatchToken > 0)
        return;
    std::weak_ptr<bool> alive = m_alive;
    auto registered
        = CrossProcessNotify::registerDispatch(kExternalChangeNotification, TaskQueues::main(), [this, alive](int) {
              if (!alive.lock())
                  return;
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

}
