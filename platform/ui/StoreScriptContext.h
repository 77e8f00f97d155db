#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

class StoreScriptContext;

// A native object exposed to the store pages' script. Script methods are what the page's script defines
// on the object ("onUpdate"); native code calls them through the app context.
class StoreScriptObject : public Object {
public:
    std::string className() const override { return "StoreScriptObject"; }
    // Read-only properties the script sees.
    virtual Dictionary scriptProperties() const { return {}; }

    using ScriptMethod = std::function<void(const Array& arguments)>;
    void defineScriptMethod(const std::string& name, ScriptMethod method);
    // Runs a method the script defined (nothing when it defined none); answers whether it ran.
    bool invokeScriptMethod(const std::string& name, const Array& arguments = {});
    size_t invocationCount(const std::string& name) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, ScriptMethod> m_methods;
    std::map<std::string, size_t> m_invocations;
};

// The script's global scope.
class StoreScriptContext : public Object {
public:
    std::string className() const override { return "StoreScriptContext"; }
    void setGlobal(const std::string& name, std::shared_ptr<StoreScriptObject> object);
    std::shared_ptr<StoreScriptObject> global(const std::string& name) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<StoreScriptObject>> m_globals;
};

// The store pages' script engine: one context evaluated on its own serial queue.
class StoreAppContext : public Object {
public:
    StoreAppContext();
    std::string className() const override { return "StoreAppContext"; }
    std::shared_ptr<StoreScriptContext> scriptContext() const { return m_scriptContext; }
    // Runs a block against the script context on the evaluation queue; the completion (optional) follows there.
    void evaluateAsync(std::function<void(StoreScriptContext&)> block, std::function<void()> completion = {});
    TaskQueuePtr evaluationQueue() const { return m_queue; }

private:
    std::shared_ptr<StoreScriptContext> m_scriptContext;
    TaskQueuePtr m_queue;
};

}
