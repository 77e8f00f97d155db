/*
 * Keeps mail accounts in a property-list file and serves them as MailAccount objects. The file's
 * content is held as a Value tree, from which the account objects are built on load. Readers load
 * on demand and answer from those objects; edits change the Value tree, write it out and load
 * again, so both forms follow the file. Methods ending in Locked expect the caller to hold m_lock,
 * which public instance methods take first.
 */
#include "platform/mail/MailboxDirectory.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

namespace vyra {

namespace {

constexpr const char* kErrorDomain = "MailboxDirectory";
// Keys of the file on disk: changing one makes the values in existing files read as absent.
constexpr const char* kAccountsKey = "Accounts";
constexpr const char* kSupportsKey = "SupportsCompanionWatch";
constexpr const char* kIdentifierKey = "UniqueIdentifier";
constexpr const char* kNameKey = "DisplayName";
constexpr const char* kLocalKey = "Local";
constexpr const char* kActiveKey = "Active";
constexpr const char* kNotesKey = "NotesEnabled";
constexpr const char* kMailboxesKey = "Mailboxes";
constexpr const char* kMailboxNameKey = "Name";
constexpr const char* kKindKey = "Kind";

// Codes used by the edits: 1 for an empty or taken account identifier, 2 for an unknown account, 3
// for a kind out of range, 4 for a path without names, 5 for a mailbox not found or a new name
// refused.
Error directoryError(int64_t code, std::string description)
{
    return Error::withDescription(kErrorDomain, code, std::move(description));
}

// Empty parts are dropped, so "/Projects//2026/" gives "Projects" and "2026", and "" or "/" gives
// no names at all.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> names;
    std::stringstream stream(path);
    std::string name;
    while (std::getline(stream, name, '/')) {
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// Turns the file's nested lists into mailboxes, parents before children. A null parent puts them
// under the account's root. An entry whose children are absent or not a list ends the recursion
// there, and a missing kind counts as generic.
void addMailboxes(const MailAccountPtr& account, const MailboxUidPtr& parent, const Value& entries)
{
    const Array* list = entries.ifArray();
    if (!list)
        return;
    for (const Value& entry : *list) {
        auto mailbox = account->addMailbox(
            entry[kMailboxNameKey].toString(), entry[kKindKey].toInteger(MailboxUid::kGeneric), parent);
        addMailboxes(account, mailbox, entry[kMailboxesKey]);
    }
}

}

MailboxDirectory& MailboxDirectory::shared()
{
    static MailboxDirectory directory;
    return directory;
}

void MailboxDirectory::ensureLoadedLocked()
{
    // A test or a script may have changed the root since the last load.
    static std::filesystem::path loadedRoot;
    // A change of root makes the loaded accounts belong to another file, so they are read anew.
    // Changes to the file under the same root are not noticed here; reloadAccounts picks those up.
    if (m_loaded && loadedRoot == ContainerPaths::root())
        return;
    loadedRoot = ContainerPaths::root();
    loadLocked();
}

void MailboxDirectory::loadLocked()
{
    // Set even when reading fails: a missing file counts as loaded and empty, and is not tried
    // again at every call.
    m_loaded = true;
    m_accounts.clear();
    auto read = PropertyListCodec::readFile(ContainerPaths::resolve(kAccountsFile));
    m_file = read ? *read : Value(Dictionary {});
    // Every later step indexes m_file by key, so anything but a dictionary is replaced by an empty
    // one.
    if (!m_file.isDictionary())
        m_file = Value(Dictionary {});
    // The const view keeps this lookup from changing m_file.
    const Array* accounts = std::as_const(m_file)[kAccountsKey].ifArray();
    if (!accounts)
        return;
    for (const Value& entry : *accounts) {
        // An entry without an "Active" value is active, while one without "Local" is not local.
        auto account = std::make_shared<MailAccount>(entry[kIdentifierKey].toString(), entry[kNameKey].toString(),
            entry[kLocalKey].toBool(), entry[kActiveKey].toBool(true));
        // Adding a mailbox would link the root too, but an account without mailboxes needs its
        // link as well.
        account->rootMailbox()->setAccount(account);
        account->setEnabledForNotes(entry[kNotesKey].toBool());
        addMailboxes(account, nullptr, entry[kMailboxesKey]);
        m_accounts.push_back(account);
    }
}

// Loads again whether or not the write succeeded, so an edit that did not reach the file does not
// linger in memory. The load replaces m_file and the account objects: Value pointers into the old
// tree are dead afterwards, and accounts handed out earlier no longer follow the directory.
Status MailboxDirectory::saveLocked()
{
    auto path = ContainerPaths::resolve(kAccountsFile);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    Status written = PropertyListCodec::writeFile(m_file, path, PropertyListCodec::Format::Xml);
    loadLocked();
    return written;
}

std::vector<MailAccountPtr> MailboxDirectory::activeAccounts()
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    // The caller gets its own list of shared pointers, which a later reload does not empty.
    std::vector<MailAccountPtr> active;
    for (const auto& account : m_accounts) {
        if (account->isActive())
            active.push_back(account);
    }
    return active;
}

MailAccountPtr MailboxDirectory::accountWithUniqueIdentifier(const std::string& identifier)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    for (const auto& account : m_accounts) {
        if (account->uniqueIdentifier() == identifier)
            return account;
    }
    return nullptr;
}

MailAccountPtr MailboxDirectory::localAccount()
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    for (const auto& account : m_accounts) {
        if (account->isLocal())
            return account;
    }
    return nullptr;
}

void MailboxDirectory::reloadAccounts()
{
    std::lock_guard lock(m_lock);
    loadLocked();
}

bool MailboxDirectory::supportsCompanionWatch()
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    // Supported unless the file says otherwise, so a missing file answers true.
    return std::as_const(m_file)[kSupportsKey].toBool(true);
}

Status MailboxDirectory::setSupportsCompanionWatch(bool supported)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    m_file[kSupportsKey] = Value(supported);
    return saveLocked();
}

bool MailboxDirectory::isRunningInPhoneMailApp()
{
    return PrefsDomainStore::applicationDomain() == kPhoneMailAppIdentifier;
}

// The path is resolved at each call, so it follows a change of the root.
PrefsDomainStorePtr MailboxDirectory::phoneMailPreferences()
{
    return PrefsDomainStore::forDomainInDirectory(phoneMailPreferenceDomain(),
        ContainerPaths::resolve(std::string(kPhoneMailContainer) + "/Library/Preferences"));
}

// Answers a pointer into m_file for editing in place, or null. It holds only until the tree is
// changed or loaded again. With duplicate identifiers the first entry is taken.
Value* MailboxDirectory::accountEntryLocked(const std::string& identifier)
{
    if (!std::as_const(m_file).contains(kAccountsKey))
        return nullptr;
    Array* accounts = m_file[kAccountsKey].ifArray();
    if (!accounts)
        return nullptr;
    for (Value& entry : *accounts) {
        if (entry[kIdentifierKey].toString() == identifier)
            return &entry;
    }
    return nullptr;
}

// Walks down one list per name and answers the entry of the last one. For "Projects/2026" it finds
// "Projects" in the account's list, moves to that entry's own list and finds "2026" there;
// siblings then points to the list under "Projects". A missing name answers null and leaves
// siblings untouched. Among equal names the first is taken.
Value* MailboxDirectory::mailboxEntryLocked(
    const std::string& accountIdentifier, const std::string& path, Value** siblings)
{
    Value* account = accountEntryLocked(accountIdentifier);
    if (!account)
        return nullptr;
    Value* level = &(*account)[kMailboxesKey];
    Value* found = nullptr;
    for (const std::string& name : splitPath(path)) {
        // The first name is looked up in the account's own list; only later ones step into the
        // mailbox just found.
        if (found)
            level = &(*found)[kMailboxesKey];
        found = nullptr;
        if (Array* list = level->ifArray()) {
            for (Value& entry : *list) {
                if (entry[kMailboxNameKey].toString() == name) {
                    found = &entry;
                    break;
                }
            }
        }
        if (!found)
            return nullptr;
    }
    if (siblings)
        *siblings = level;
    return found;
}

Status MailboxDirectory::addAccount(
    const std::string& identifier, const std::string& displayName, bool isLocal, bool isActive)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    if (identifier.empty() || accountEntryLocked(identifier))
        return directoryError(1, "An account needs a new unique identifier: " + identifier);
    // Covers a new file as well as one whose value under this key is not a list, which is
    // replaced.
    if (!m_file[kAccountsKey].isArray())
        m_file[kAccountsKey] = Value(Array {});
    m_file[kAccountsKey].append(
        Value(Dictionary { { kIdentifierKey, Value(identifier) }, { kNameKey, Value(displayName) },
            { kLocalKey, Value(isLocal) }, { kActiveKey, Value(isActive) }, { kMailboxesKey, Value(Array {}) } }));
    return saveLocked();
}

Status MailboxDirectory::removeAccount(const std::string& identifier)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    if (!accountEntryLocked(identifier))
        return directoryError(2, "No account " + identifier);
    Array* accounts = m_file[kAccountsKey].ifArray();
    if (!accounts)
        return directoryError(2, "No account " + identifier);
    // Removes all entries with this identifier, where a lookup sees just the first.
    std::erase_if(*accounts, [&](const Value& entry) { return entry[kIdentifierKey].toString() == identifier; });
    return saveLocked();
}

// Changes the file's entry, not a MailAccount: an account fetched before keeps its old flag, so
// fetch it again to see the new one.
Status MailboxDirectory::setAccountEnabledForNotes(const std::string& identifier, bool enabled)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    Value* account = accountEntryLocked(identifier);
    if (!account)
        return directoryError(2, "No account " + identifier);
    (*account)[kNotesKey] = Value(enabled);
    return saveLocked();
}

Status MailboxDirectory::addMailbox(const std::string& accountIdentifier, const std::string& path, int64_t kind)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    Value* account = accountEntryLocked(accountIdentifier);
    if (!account)
        return directoryError(2, "No account " + accountIdentifier);
    if (kind < MailboxUid::kGeneric || kind > MailboxUid::kInbox)
        return directoryError(3, "A mailbox kind lies between 0 and 7");
    std::vector<std::string> names = splitPath(path);
    if (names.empty())
        return directoryError(4, "A mailbox needs a name");
    Value* parentList = &(*account)[kMailboxesKey];
    if (names.size() > 1) {
        std::string parentPath;
        // Joins all names but the last: "a", "b", "c" give "a/b". The parent must already be
        // there, as nothing is created on the way.
        for (size_t i = 0; i + 1 < names.size(); ++i)
            parentPath += (i ? "/" : "") + names[i];
        Value* parent = mailboxEntryLocked(accountIdentifier, parentPath, nullptr);
        if (!parent)
            return directoryError(5, "No mailbox " + parentPath);
        parentList = &(*parent)[kMailboxesKey];
    }
    // An entry written without a child list, or with something else in its place, gets an empty
    // one before the append.
    if (!parentList->isArray())
        *parentList = Value(Array {});
    parentList->append(Value(Dictionary {
        { kMailboxNameKey, Value(names.back()) }, { kKindKey, Value(kind) }, { kMailboxesKey, Value(Array {}) } }));
    return saveLocked();
}

Status MailboxDirectory::renameMailbox(
    const std::string& accountIdentifier, const std::string& path, const std::string& newName)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    Value* mailbox = mailboxEntryLocked(accountIdentifier, path, nullptr);
    // A slash is refused because splitPath would cut the name in two, and no path could then reach
    // the mailbox.
    if (!mailbox || newName.empty() || newName.find('/') != std::string::npos)
        return directoryError(5, "Cannot rename " + path);
    (*mailbox)[kMailboxNameKey] = Value(newName);
    return saveLocked();
}

Status MailboxDirectory::removeMailbox(const std::string& accountIdentifier, const std::string& path)
{
    std::lock_guard lock(m_lock);
    ensureLoadedLocked();
    Value* siblings = nullptr;
    Value* mailbox = mailboxEntryLocked(accountIdentifier, path, &siblings);
    if (!mailbox || !siblings || !siblings->ifArray())
        return directoryError(5, "No mailbox " + path);
    Array& list = *siblings->ifArray();
    // The entry lies in this list's contiguous storage, so its distance from the start is its
    // index: the second entry gives 1. This holds because nothing has changed the list since the
    // lookup. Mailboxes below it are nested in the entry and go with it.
    list.erase(list.begin() + (mailbox - list.data()));
    return saveLocked();
}

}
