#include "platform/net/UrlSessionJournal.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/UrlSessionEngine.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vyra {

std::string UrlSessionJournal::fileName(const std::string& identifier)
{
    std::string name;
    for (char c : identifier)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    return name + ".plist";
}

Value UrlSessionJournal::asValue() const
{
    Dictionary items;
    for (auto& [identifier, entry] : tasks) {
        Array headers;
        for (auto& [name, value] : entry.headers.all()) {
            Array field;
            field.push_back(Value(name));
            field.push_back(Value(value));
            headers.push_back(Value(std::move(field)));
        }
        Dictionary item { { "url", Value(entry.url) }, { "method", Value(entry.method) }, { "headers", Value(headers) },
            { "file", Value(entry.file) }, { "completed", Value(entry.completed) }, { "sent", Value(entry.sent) },
            { "expected", Value(entry.expected) } };
        if (entry.status)
            item["status"] = Value(int64_t(*entry.status));
        if (entry.error)
            item["error"] = Value(Dictionary { { "domain", Value(entry.error->domain) },
                { "code", Value(entry.error->code) }, { "details", Value(entry.error->details) } });
        items[std::to_string(identifier)] = Value(item);
    }
    return Value(Dictionary { { "next", Value(int64_t(next)) }, { "tasks", Value(items) } });
}

UrlSessionJournal UrlSessionJournal::fromValue(const Value& value)
{
    UrlSessionJournal journal;
    if (value["next"].isInteger() && value["next"].toInteger() > 0)
        journal.next = uint64_t(value["next"].toInteger());
    if (!value["tasks"].isDictionary())
        return journal;
    for (auto& [key, item] : value["tasks"].dictionary()) {
        if (!item.isDictionary())
            continue;
        UrlSessionJournalEntry entry;
        entry.url = item["url"].toString();
        entry.method = item["method"].toString();
        if (item["headers"].isArray()) {
            for (auto& pair : item["headers"].array()) {
                if (pair.isArray() && pair.size() == 2)
                    entry.headers.add(pair.at(0).toString(), pair.at(1).toString());
            }
        }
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
    auto path = UrlSession::journalPath(identifier);
    auto found = journals.find(path.string());
    if (found != journals.end())
        return found->second;
    UrlSessionJournal journal;
    if (auto bytes = FileUtilities::readFile(path)) {
        auto parsed = PropertyListCodec::parse(*bytes);
        if (parsed && parsed->isDictionary())
            journal = UrlSessionJournal::fromValue(*parsed);
        else
            SystemConsoleLog::log(
                LogLevel::Error, "UrlSession", "the journal of " + identifier + " is unreadable; its tasks are lost");
    }
    return journals[path.string()] = std::move(journal);
}

void UrlSession::Engine::saveJournalLocked(const std::string& identifier)
{
    auto path = UrlSession::journalPath(identifier);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    auto bytes = PropertyListCodec::serialize(journalLocked(identifier).asValue(), PropertyListCodec::Format::Binary);
    auto written = bytes ? FileUtilities::writeFileAtomically(path, *bytes) : Status(bytes.error());
    if (!written.ok())
        SystemConsoleLog::log(LogLevel::Error, "UrlSession",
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
    entry.headers = transfer.m_request.allHttpHeaderFields();
    entry.file = transfer.m_uploadFile ? transfer.m_uploadFile->string() : std::string();
    entry.expected = transfer.m_expected.load();
    journalLocked(transfer.m_background).tasks[transfer.m_identifier] = std::move(entry);
    saveJournalLocked(transfer.m_background);
}

void UrlSession::Engine::journalOutcome(const UrlSessionTransfer& transfer,
    const std::optional<HttpUrlResponse>& response, const std::optional<Error>& error)
{
    std::lock_guard lock(registryMutex);
    auto& tasks = journalLocked(transfer.m_background).tasks;
    auto found = tasks.find(transfer.m_identifier);
    if (found == tasks.end())
        return;
    auto& entry = found->second;
    entry.completed = true;
    entry.sent = transfer.m_sent.load();
    entry.expected = transfer.m_expected.load();
    if (response)
        entry.status = response->statusCode;
    entry.error = error;
    saveJournalLocked(transfer.m_background);
}

void UrlSession::Engine::forgetJournalEntry(const std::string& background, uint64_t identifier)
{
    std::lock_guard lock(registryMutex);
    if (journalLocked(background).tasks.erase(identifier))
        saveJournalLocked(background);
}

void UrlSession::Engine::restoreBackgroundSession(const std::shared_ptr<UrlSession>& session)
{
    const auto& identifier = session->m_configuration.identifier;
    std::vector<std::pair<UrlSessionTransferPtr, std::optional<Error>>> waited;
    std::vector<UrlSessionTransferPtr> restart;
    {
        std::lock_guard lock(registryMutex);
        auto& running = live[session->m_group];
        for (auto& item : journalLocked(identifier).tasks) {
            uint64_t taskIdentifier = item.first;
            auto& entry = item.second;
            bool carried = std::any_of(running.begin(), running.end(),
                [&](const UrlSessionTransferPtr& transfer) { return transfer->m_identifier == taskIdentifier; });
            if (carried)
                continue;
            UrlRequest request(entry.url);
            request.setHttpMethod(entry.method);
            for (auto& [name, value] : entry.headers.all())
                request.addValueForHttpHeaderField(value, name);
            auto transfer
                = std::make_shared<UrlSessionTransfer>(request, nullptr, nullptr, session->m_group, taskIdentifier);
            transfer->m_background = identifier;
            if (!entry.file.empty())
                transfer->m_uploadFile = entry.file;
            if (!entry.completed) {
                restart.push_back(transfer);
                continue;
            }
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
    if (delegate && !waited.empty()) {
        for (auto& [waitedTransfer, waitedError] : waited) {
            auto transfer = waitedTransfer;
            auto error = waitedError;
            session->delegateQueue()->async([this, session, delegate, transfer, error] {
                delegate->urlSessionTaskDidCompleteWithError(*session, transfer, error);
                forgetJournalEntry(transfer->m_background, transfer->m_identifier);
            });
        }
        session->delegateQueue()->async(
            [session, delegate] { delegate->urlSessionDidFinishEventsForBackgroundSession(*session); });
    }
    for (auto& transfer : restart) {
        prepareUpload(*transfer);
        addLive(transfer);
        transfer->m_started = true;
        transfer->m_state = UrlSessionTaskState::Running;
        start(transfer);
    }
}

}
