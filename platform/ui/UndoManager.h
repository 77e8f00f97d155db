#pragma once

#include "platform/foundation/Object.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace vyra {

// Posted on the default EventCenter with the undo manager as object, after an undo or a redo step has run.
inline constexpr const char* kUndoManagerDidUndoChangeNotification = "UndoManagerDidUndoChangeNotification";
inline constexpr const char* kUndoManagerDidRedoChangeNotification = "UndoManagerDidRedoChangeNotification";

// Steps that can be taken back, each an action that restores the state before it. An action run by undo()
// registers its own inverse, which becomes the redo step (and the other way round), so one registration call
// serves both directions:
//
//     manager.registerUndo([field, before] { field->setTextUndoably(before); });
//
// A registration outside undo and redo clears the redo steps. With a level limit above 0 only that many undo
// steps are kept (the oldest go first). Main thread only.
class UndoManager : public Object {
public:
    using Action = std::function<void()>;

    std::string className() const override { return "UndoManager"; }

    void registerUndo(Action action);

    bool canUndo() const { return !m_undoSteps.empty(); }
    bool canRedo() const { return !m_redoSteps.empty(); }
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    // Runs the newest undo (redo) step and posts the did-undo (did-redo) notice; nothing without a step.
    void undo();
    void redo();

    // 0: no limit. Lowering the limit drops the oldest steps beyond it.
    size_t levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(size_t levels);
    void removeAllActions();
    size_t undoStepCount() const { return m_undoSteps.size(); }
    size_t redoStepCount() const { return m_redoSteps.size(); }

private:
    void trim();
    void runStep(std::vector<Action>& steps, bool& running, const char* notice);

    std::vector<Action> m_undoSteps;
    std::vector<Action> m_redoSteps;
    size_t m_levels = 0;
    bool m_undoing = false;
    bool m_redoing = false;
};

}
