/*
 * Hands out one shared context per client identifier and keeps its streams and events in memory.
 * The file's lock guards the map of contexts, and each context's own mutex guards its two lists. A
 * stream has to be registered before recordEvent accepts an event for it.
 */
#include "platform/store/UsageContextStore.h"

#include <map>

namespace vyra {

namespace {

std::mutex s_contextsLock;

std::map<int64_t, std::shared_ptr<UsageContextStore>>& contexts()
{
    // Allocated once and never freed, so no destructor runs for the map at exit. Callers hold
    // s_contextsLock.
    static auto* shared = new std::map<int64_t, std::shared_ptr<UsageContextStore>>;
    return *shared;
}

}

std::shared_ptr<UsageContextStore> UsageContextStore::sharedContextForClient(int64_t clientIdentifier)
{
    std::lock_guard lock(s_contextsLock);
    // For a new identifier operator[] inserts an empty pointer, which the test below then fills.
    auto& context = contexts()[clientIdentifier];
    if (!context)
        context = std::make_shared<UsageContextStore>(clientIdentifier);
    return context;
}

void UsageContextStore::registerStream(const Stream& stream)
{
    std::lock_guard lock(m_mutex);
    for (auto& existing : m_streams) {
        if (existing.name == stream.name)
            return;
    }
    m_streams.push_back(stream);
}

std::vector<UsageContextStore::Stream> UsageContextStore::streams() const
{
    std::lock_guard lock(m_mutex);
    return m_streams;
}

Status UsageContextStore::recordEvent(const std::string& stream, const Value& value, double cost)
{
    std::lock_guard lock(m_mutex);
    for (auto& existing : m_streams) {
        if (existing.name == stream) {
            m_events.push_back({ stream, value, cost });
            return Status::success();
        }
    }
    return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no stream named " + stream);
}

std::vector<UsageContextStore::Event> UsageContextStore::events(const std::string& stream) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Event> matching;
    for (auto& event : m_events) {
        // An empty name selects the events of every stream, in the order they were recorded.
        if (stream.empty() || event.stream == stream)
            matching.push_back(event);
    }
    return matching;
}

void UsageContextStore::resetForTesting()
{
    std::lock_guard lock(s_contextsLock);
    // Drops only the map's references: a context a caller still holds lives on, apart from the one
    // the next lookup makes.
    contexts().clear();
}

}
