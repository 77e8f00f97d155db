/*
 * Runs added operations in order on a fixed number of slots, each backed by its own serial queue.
 * Adding an operation puts it in a pending list and starts whatever fits; an operation that
 * finishes frees its slot and starts the next one from its own thread. The list, the slot flags
 * and the running count change together under one mutex, which is not held while an operation
 * runs, so an operation may add others to the same queue.
 */
#include "platform/runtime/OperationQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace vyra {

struct OperationQueue::State : std::enable_shared_from_this<State> {
    std::string label;
    int maxConcurrent = 1;
    mutable std::mutex mutex;
    std::deque<Task> pending;
    // Filled on first use and kept for reuse; an empty entry is a slot that has not been needed
    // yet.
    std::vector<TaskQueuePtr> slots;
    // The number of true entries equals `running`.
    std::vector<bool> busy;
    int running = 0;

    // Starts pending operations on free slots; called with the lock held.
    void startLocked()
    {
        while (!pending.empty() && running < maxConcurrent) {
            // A slot is sure to be found, since running < maxConcurrent leaves at least one flag
            // false. With 2 slots and operations A, B and C, A takes 0, B takes 1, and C waits for
            // whichever is freed first.
            size_t slot = std::find(busy.begin(), busy.end(), false) - busy.begin();
            if (!slots[slot])
                slots[slot] = TaskQueues::createSerial(label + "." + std::to_string(slot));
            busy[slot] = true;
            ++running;
            Task operation = std::move(pending.front());
            pending.pop_front();
            // The operation keeps the state alive, so a queue dropped with work left still finishes it.
            slots[slot]->async([self = shared_from_this(), slot, operation = std::move(operation)] {
                operation();
                std::lock_guard lock(self->mutex);
                // The slot is freed before startLocked() so that the next operation can take it;
                // on this same serial queue it starts once this task has returned.
                self->busy[slot] = false;
                --self->running;
                self->startLocked();
            });
        }
    }
};

OperationQueue::OperationQueue(std::string label, int maxConcurrentOperationCount)
    : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    // At least one slot, because with zero nothing would ever leave the pending list.
    m_state->maxConcurrent = std::max(1, maxConcurrentOperationCount);
    m_state->slots.resize(m_state->maxConcurrent);
    m_state->busy.resize(m_state->maxConcurrent, false);
}

OperationQueue::~OperationQueue() = default;

const std::string& OperationQueue::label() const
{
    return m_state->label;
}

int OperationQueue::maxConcurrentOperationCount() const
{
    return m_state->maxConcurrent;
}

void OperationQueue::addOperation(Task operation)
{
    if (!operation)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->pending.push_back(std::move(operation));
    m_state->startLocked();
}

size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->pending.size() + static_cast<size_t>(m_state->running);
}

int OperationQueue::runningOperationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

}
