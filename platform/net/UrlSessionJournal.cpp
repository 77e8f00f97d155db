/*
 * Keeps the tasks of background sessions in property list files, so that they outlast the process.
 * A task is entered by journalRunning(), marked by journalOutcome() and removed by
 * forgetJournalEntry() once its delegate has heard; restoreBackgroundSession() picks up what an
 * ended process left. The engine's functions reach a journal through journalLocked(), which reads
 * the file once and then answers from memory, and they save after each change. Header fields go to
 * the secret item store, and the file holds just the name of their item.
 */
#include "platform/net/UrlSessionJournal.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/UrlSessionEngine.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/security/SecretItemStore.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace vyra {

// Turns an identifier into a name that stays inside one directory: "com.app/sync" becomes
// "com.app_sync.plist".
std::string UrlSessionJournal::fileName(const std::string& identifier)
{
    std::string name;
    for (char c : identifier)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    // A leading dot would make a hidden file, and an empty name would be just the ending; both get
    // an underscore in front, so ".x" becomes "_.x.plist".
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    return name + ".plist";
}

namespace {

constexpr const char* kLogSubsystem = "UrlSession";

Dictionary headersItemQuery(const std::string& item)
{
    // Class, service and account together pick out one item. Storing, loading and removing share
    // this query, so they cannot drift apart.
    return { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
        { SecretItemStore::kService, Value(UrlSession::kJournalHeadersService) },
        { SecretItemStore::kAccount, Value(item) } };
}

}

std::string UrlSessionJournal::headersItemName(const std::string& identifier, uint64_t task)
{
    // For task 7 of "sync" the name is "sync/7". It can be worked out again from the two parts, so
    // storing the same task twice updates one item.
    return identifier + "/" + std::to_string(task);
}

bool UrlSessionJournal::storeHeaders(const std::string& item, const HttpHeaderFields& headers)
{
    // A list of name and value pairs, not a dictionary, so the order of the fields and repeated
    // names survive.
    Array fields;
    for (auto& [name, value] : headers.all()) {
        Array field;
        field.push_back(Value(name));
        field.push_back(Value(value));
        fields.push_back(Value(std::move(field)));
    }
    auto bytes = PropertyListCodec::serialize(Value(std::move(fields)), PropertyListCodec::Format::Binary);
    if (!bytes)
        return false;
    auto& store = SecretItemStore::shared();
    auto query = headersItemQuery(item);
    auto status = store.update(query, { { SecretItemStore::kData, Value(*bytes) } });
    // Update comes first and add follows only when there is no such item, so an item from an
    // earlier try is replaced. Any other status is a failure, and false tells the caller not to
    // note the item's name.
    if (status == SecretItemStore::kItemNotFound) {
        auto added = query;
        added[SecretItemStore::kData] = Value(*bytes);
        status = store.add(added);
    }
    return status == SecretItemStore::kSuccess;
}

// Nothing means the item is missing or unreadable. A request that had no header fields was stored
// as an empty list and comes back as empty fields, so callers can tell the two apart.
std::optional<HttpHeaderFields> UrlSessionJournal::loadHeaders(const std::string& item)
{
    std::vector<Dictionary> found;
    if (SecretItemStore::shared().copyMatching(headersItemQuery(item), { .data = true }, found)
        != SecretItemStore::kSuccess)
        return std::nullopt;
    auto data = found.front().find(SecretItemStore::kData);
    if (data == found.front().end() || !data->second.isData())
        return std::nullopt;
    auto parsed = PropertyListCodec::parse(data->second.data());
    if (!parsed || !parsed->isArray())
        return std::nullopt;
    HttpHeaderFields headers;
    for (auto& field : parsed->array()) {
        // A malformed pair is passed over, and the remaining fields still load.
        if (field.isArray() && field.size() == 2)
            headers.add(field.at(0).toString(), field.at(1).toString());
    }
    return headers;
}

void UrlSessionJournal::forgetHeaders(const std::string& item)
{
    SecretItemStore::shared().remove(headersItemQuery(item));
}

Value UrlSessionJournal::asValue() const
{
    // The header fields themselves are not written, even when an entry still holds them; just the
    // name of their item is.
    Dictionary items;
    for (auto& [identifier, entry] : tasks) {
        Dictionary item { { "url", Value(entry.url) }, { "method", Value(entry.method) }, { "file", Value(entry.file) },
            { "completed", Value(entry.completed) }, { "sent", Value(entry.sent) },
            { "expected", Value(entry.expected) } };
        // This key, the status and the error are written only when there is something to say, so
        // fromValue() reads a missing one as not set.
        if (!entry.headersItem.empty())
            item["headersItem"] = Value(entry.headersItem);
        if (entry.status)
            item["status"] = Value(int64_t(*entry.status));
        if (entry.error)
            item["error"] = Value(Dictionary { { "domain", Value(entry.error->domain) },
                { "code", Value(entry.error->code) }, { "details", Value(entry.error->details) } });
        // Dictionary keys are text, so identifier 7 is written as "7"; fromValue() turns it back
        // into a number.
        items[std::to_string(identifier)] = Value(item);
    }
    return Value(Dictionary { { "next", Value(int64_t(next)) }, { "tasks", Value(items) } });
}

UrlSessionJournal UrlSessionJournal::fromValue(const Value& value)
{
    UrlSessionJournal journal;
    // A missing or non-positive number is ignored, and the journal keeps the value it was made
    // with.
    if (value["next"].isInteger() && value["next"].toInteger() > 0)
        journal.next = uint64_t(value["next"].toInteger());
    if (!value["tasks"].isDictionary())
        return journal;
    for (auto& [key, item] : value["tasks"].dictionary()) {
        // A damaged entry is skipped by itself, and the others are still read.
        if (!item.isDictionary())
            continue;
        UrlSessionJournalEntry entry;
        entry.url = item["url"].toString();
        entry.method = item["method"].toString();
        // Header fields inside the file are still read here, so that journalLocked() can move
        // them.
        if (item["headers"].isArray()) {
            for (auto& pair : item["headers"].array()) {
                if (pair.isArray() && pair.size() == 2)
                    entry.headers.add(pair.at(0).toString(), pair.at(1).toString());
            }
        }
        entry.headersItem = item["headersItem"].toString();
        entry.file = item["file"].toString();
        entry.completed = item["completed"].toBool();
        entry.sent = item["sent"].toInteger();
        entry.expected = item["expected"].toInteger();
        if (item["status"].isInteger())
            entry.status = long(item["status"].toInteger());
        if (item["error"].isDictionary()) {
            auto& error = item["error"];
            entry.error = Error(error["domain"].toString(), error["code"].toInteger(),
                error["details"].isDictionary() ? error["details"].dictionary() : Dictionary {});
        }
        uint64_t identifier = std::strtoull(key.c_str(), nullptr, 10);
        journal.tasks[identifier] = std::move(entry);
        // Never hand out an identifier the journal already holds.
        journal.next = std::max(journal.next, identifier + 1);
    }
    return journal;
}

// The engine's bookkeeping of background journals ---------------------------------------------------------

UrlSessionJournal& UrlSession::Engine::journalLocked(const std::string& identifier)
{
    // The caller holds registryMutex, and this function must not take it again, since std::mutex
    // is not recursive. The same goes for saveJournalLocked().
    auto path = UrlSession::journalPath(identifier);
    auto found = journals.find(path.string());
    if (found != journals.end())
        return found->second;
    UrlSessionJournal journal;
    // No file means a new, empty journal and is not an error. An unreadable one is logged and also
    // starts empty, and the next save writes over it.
    if (auto bytes = FileUtilities::readFile(path)) {
        auto parsed = PropertyListCodec::parse(*bytes);
        if (parsed && parsed->isDictionary())
            journal = UrlSessionJournal::fromValue(*parsed);
        else
            SystemConsoleLog::log(
                LogLevel::Error, kLogSubsystem, "the journal of " + identifier + " is unreadable; its tasks are lost");
    }
    // A journal of an older version kept header fields in the file: they move to the secret item store.
    bool moved = false;
    for (auto& [task, entry] : journal.tasks) {
        // Entries without fields in the file, or with an item already named, need no move.
        if (entry.headers.empty() || !entry.headersItem.empty())
            continue;
        auto item = UrlSessionJournal::headersItemName(identifier, task);
        if (UrlSessionJournal::storeHeaders(item, entry.headers))
            entry.headersItem = item;
        else
            SystemConsoleLog::log(LogLevel::Error, kLogSubsystem,
                "cannot keep the header fields of task " + std::to_string(task) + " of " + identifier
                    + " as a secret item; they are dropped from the journal");
        // Set even when storing failed: the file is written again either way, so the fields do not
        // stay in it. The entry in memory keeps them, and a restart in this process can still send
        // them.
        moved = true;
    }
    // The journal must be in the map before it is saved, because saveJournalLocked() calls back
    // here and would otherwise read the old file again. The reference stays good while other
    // journals are added, as std::map does not move its elements.
    auto& kept = journals[path.string()] = std::move(journal);
    if (moved)
        saveJournalLocked(identifier);
    return kept;
}

void UrlSession::Engine::saveJournalLocked(const std::string& identifier)
{
    auto path = UrlSession::journalPath(identifier);
    std::error_code ignored;
    // A failure here needs no report of its own: the write below then fails too and is logged.
    std::filesystem::create_directories(path.parent_path(), ignored);
    // What the transfers of the device are is the user's own business.
    ::chmod(path.parent_path().c_str(), 0700);
    auto bytes = PropertyListCodec::serialize(journalLocked(identifier).asValue(), PropertyListCodec::Format::Binary);
    // The file is replaced as a whole, so a process that ends during the write does not leave half
    // a journal. Mode 0600 lets just the owner read it. A failed write is logged, and the copy in
    // memory stays in force.
    auto written = bytes ? FileUtilities::writeFileAtomically(path, *bytes, 0600) : Status(bytes.error());
    if (!written.ok())
        SystemConsoleLog::log(LogLevel::Error, kLogSubsystem,
            "cannot write the journal " + path.string() + ": " + written.error().description());
}

void UrlSession::Engine::journalRunning(const UrlSessionTransfer& transfer)
{
    if (transfer.m_background.empty())
        return;
    std::lock_guard lock(registryMutex);
    UrlSessionJournalEntry entry;
    entry.url = transfer.m_request.url();
    entry.method = transfer.m_request.httpMethod();
    entry.headersItem = UrlSessionJournal::headersItemName(transfer.m_background, transfer.m_identifier);
    // The secret item is stored before the journal is saved, so the file does not name an item
    // that was not kept. On failure the task is still entered, with the name cleared.
    if (!UrlSessionJournal::storeHeaders(entry.headersItem, transfer.m_request.allHttpHeaderFields())) {
        SystemConsoleLog::log(LogLevel::Error, kLogSubsystem,
            "cannot keep the header fields of task " + std::to_string(transfer.m_identifier) + " of "
                + transfer.m_background + " as a secret item; started again, it goes without them");
        entry.headersItem.clear();
    }
    entry.file = transfer.m_uploadFile ? transfer.m_uploadFile->string() : std::string();
    entry.expected = transfer.m_expected.load();
    // An entry already there under the same identifier is replaced.
    journalLocked(transfer.m_background).tasks[transfer.m_identifier] = std::move(entry);
    saveJournalLocked(transfer.m_background);
}

void UrlSession::Engine::journalOutcome(const UrlSessionTransfer& transfer,
    const std::optional<HttpUrlResponse>& response, const std::optional<Error>& error)
{
    std::lock_guard lock(registryMutex);
    auto& tasks = journalLocked(transfer.m_background).tasks;
    auto found = tasks.find(transfer.m_identifier);
    // With no entry there is nothing to mark, and none is made.
    if (found == tasks.end())
        return;
    auto& entry = found->second;
    entry.completed = true;
    entry.sent = transfer.m_sent.load();
    entry.expected = transfer.m_expected.load();
    // A load that failed before an answer has no response, and its status stays unset.
    if (response)
        entry.status = response->statusCode;
    // An empty error is written too, so it clears one noted earlier and marks a success.
    entry.error = error;
    saveJournalLocked(transfer.m_background);
}

void UrlSession::Engine::forgetJournalEntry(const std::string& background, uint64_t identifier)
{
    std::lock_guard lock(registryMutex);
    auto& tasks = journalLocked(background).tasks;
    auto found = tasks.find(identifier);
    if (found == tasks.end())
        return;
    // The secret item goes with its entry, as nothing would name it afterwards.
    if (!found->second.headersItem.empty())
        UrlSessionJournal::forgetHeaders(found->second.headersItem);
    tasks.erase(found);
    saveJournalLocked(background);
}

void UrlSession::Engine::restoreBackgroundSession(const std::shared_ptr<UrlSession>& session)
{
    const auto& identifier = session->m_configuration.identifier;
    std::vector<std::pair<UrlSessionTransferPtr, std::optional<Error>>> waited;
    std::vector<UrlSessionTransferPtr> restart;
    {
        // The lists are built under the lock and used after it is released, because addLive() and
        // forgetJournalEntry() take registryMutex themselves and would block on it.
        std::lock_guard lock(registryMutex);
        auto& running = live[session->m_group];
        for (auto& item : journalLocked(identifier).tasks) {
            uint64_t taskIdentifier = item.first;
            auto& entry = item.second;
            // A session made again in the same process may find its tasks still in progress.
            // Starting those again would send them twice.
            bool carried = std::any_of(running.begin(), running.end(),
                [&](const UrlSessionTransferPtr& transfer) { return transfer->m_identifier == taskIdentifier; });
            if (carried)
                continue;
            UrlRequest request(entry.url);
            request.setHttpMethod(entry.method);
            auto headers = entry.headers;
            // A completed task sends nothing more, so its secret item is not looked up. When the
            // item is gone, the task starts with no stored fields rather than being dropped.
            if (!entry.headersItem.empty() && !entry.completed) {
                auto stored = UrlSessionJournal::loadHeaders(entry.headersItem);
                if (!stored)
                    SystemConsoleLog::log(LogLevel::Error, kLogSubsystem,
                        "the header fields of task " + std::to_string(taskIdentifier) + " of " + identifier
                            + " are lost; it starts again without them");
                headers = stored.value_or(HttpHeaderFields {});
            }
            // Added rather than set, so a name that occurs twice keeps both values.
            for (auto& [name, value] : headers.all())
                request.addValueForHttpHeaderField(value, name);
            auto transfer
                = std::make_shared<UrlSessionTransfer>(request, nullptr, nullptr, session->m_group, taskIdentifier);
            transfer->applyConfiguration(session->m_configuration);
            transfer->m_background = identifier;
            if (!entry.file.empty())
                transfer->m_uploadFile = entry.file;
            if (!entry.completed) {
                restart.push_back(transfer);
                continue;
            }
            // The finished state is filled in by hand and finish() is not called, since this
            // transfer did no work here. Its response has the address and the status; header
            // fields and body are not in the journal.
            transfer->m_finished = true;
            transfer->m_started = true;
            transfer->m_state = UrlSessionTaskState::Completed;
            transfer->m_sent = entry.sent;
            transfer->m_expected = entry.expected;
            if (entry.status) {
                HttpUrlResponse response;
                response.url = request.url();
                response.statusCode = *entry.status;
                transfer->m_finalResponse = response;
            }
            waited.emplace_back(transfer, entry.error);
        }
    }
    auto delegate = session->delegate();
    // Without a delegate nothing is delivered or forgotten, and the outcomes wait in the journal
    // for the next time the session is made.
    if (delegate && !waited.empty()) {
        for (auto& [waitedTransfer, waitedError] : waited) {
            auto transfer = waitedTransfer;
            auto error = waitedError;
            session->delegateQueue()->async([this, session, delegate, transfer, error] {
                delegate->urlSessionTaskDidCompleteWithError(*session, transfer, error);
                // Forgotten after the delegate has heard, as in deliverOutcome(), so a process
                // that ends in between does not lose the outcome.
                forgetJournalEntry(transfer->m_background, transfer->m_identifier);
            });
        }
        // Queued after the outcomes, and not at all when none waited.
        session->delegateQueue()->async(
            [session, delegate] { delegate->urlSessionDidFinishEventsForBackgroundSession(*session); });
    }
    for (auto& transfer : restart) {
        // The size is taken afresh from the file, since it may have changed since the entry was
        // written, and the upload begins again at its first byte.
        prepareUpload(*transfer);
        // Listed before it starts, so getTasks() sees it and a second restore finds it carried and
        // leaves it alone.
        addLive(transfer);
        transfer->m_started = true;
        transfer->m_state = UrlSessionTaskState::Running;
        start(transfer);
    }
}

}
