/*
 * Keeps the script's globals and methods in maps guarded by mutexes, so they can be used from
 * different threads, and runs blocks against the global scope on one serial queue.
 */
#include "platform/ui/StoreScriptContext.h"

namespace vyra {

void StoreScriptObject::defineScriptMethod(const std::string& name, ScriptMethod method)
{
    std::lock_guard lock(m_mutex);
    m_methods[name] = std::move(method);
}

bool StoreScriptObject::invokeScriptMethod(const std::string& name, const Array& arguments)
{
    ScriptMethod method;
    {
        std::lock_guard lock(m_mutex);
        // Counted before the lookup, so calls to a method nobody defined count too.
        ++m_invocations[name];
        auto it = m_methods.find(name);
        if (it == m_methods.end())
            return false;
        // Copied so that it runs without the lock; the method may then define or invoke methods on
        // this same object without deadlocking.
        method = it->second;
    }
    method(arguments);
    return true;
}

size_t StoreScriptObject::invocationCount(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_invocations.find(name);
    return it == m_invocations.end() ? 0 : it->second;
}

void StoreScriptContext::setGlobal(const std::string& name, std::shared_ptr<StoreScriptObject> object)
{
    std::lock_guard lock(m_mutex);
    m_globals[name] = std::move(object);
}

std::shared_ptr<StoreScriptObject> StoreScriptContext::global(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_globals.find(name);
    return it == m_globals.end() ? nullptr : it->second;
}

StoreAppContext::StoreAppContext()
    : m_scriptContext(std::make_shared<StoreScriptContext>())
    , m_queue(TaskQueues::createSerial("com.vyra.store.script"))
{
}

void StoreAppContext::evaluateAsync(std::function<void(StoreScriptContext&)> block, std::function<void()> completion)
{
    // The task holds the script context itself, so it does not need this object to stay alive.
    auto context = m_scriptContext;
    m_queue->async([context, block = std::move(block), completion = std::move(completion)] {
        if (block)
            block(*context);
        if (completion)
            completion();
    });
}

}
