/*
 * Keeps undo and redo steps in two stacks, newest last; the flag runStep sets while a step runs
 * tells registerUndo which stack the inverse belongs on.
 */
#include "platform/ui/UndoManager.h"

#include "platform/runtime/EventCenter.h"

namespace vyra {

void UndoManager::registerUndo(Action action)
{
    if (!action)
        return;
    if (m_undoing) {
        m_redoSteps.push_back(std::move(action));
        return;
    }
    // A redo registers an undo step as well, and the redo steps still waiting must survive that.
    if (!m_redoing)
        m_redoSteps.clear();
    m_undoSteps.push_back(std::move(action));
    trim();
}

void UndoManager::undo()
{
    runStep(m_undoSteps, m_undoing, kUndoManagerDidUndoChangeNotification);
}

void UndoManager::redo()
{
    runStep(m_redoSteps, m_redoing, kUndoManagerDidRedoChangeNotification);
}

void UndoManager::runStep(std::vector<Action>& steps, bool& running, const char* notice)
{
    if (steps.empty() || m_undoing || m_redoing)
        return;
    auto keep = shared_from_this();
    // Taken off the stack before it runs, so a step that calls removeAllActions doesn't destroy
    // the function being executed.
    Action step = std::move(steps.back());
    steps.pop_back();
    running = true;
    step();
    running = false;
    EventCenter::defaultCenter().post(notice, keep);
}

void UndoManager::setLevelsOfUndo(size_t levels)
{
    m_levels = levels;
    trim();
}

void UndoManager::removeAllActions()
{
    m_undoSteps.clear();
    m_redoSteps.clear();
}

void UndoManager::trim()
{
    // With 5 steps and a limit of 3, the first 2 go.
    if (m_levels && m_undoSteps.size() > m_levels)
        m_undoSteps.erase(m_undoSteps.begin(), m_undoSteps.end() - static_cast<long>(m_levels));
}

}
