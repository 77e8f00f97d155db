#pragma once

#include "platform/runtime/TaskQueues.h"

#include <memory>
#include <string>

namespace vyra {

// A queue of operations run concurrently, at most maxConcurrentOperationCount at a time, in the order they
// were added. Each running operation has a thread of its own (a serial queue per slot), so operations may
// block — waiting for an answer, say — without starving one another or the process's shared pool.
class OperationQueue {
public:
    OperationQueue(std::string label, int maxConcurrentOperationCount);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& label() const;
    int maxConcurrentOperationCount() const;
    void addOperation(Task operation);
    // Operations added and not yet finished (running ones included).
    size_t operationCount() const;
    int runningOperationCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using OperationQueuePtr = std::shared_ptr<OperationQueue>;

}
