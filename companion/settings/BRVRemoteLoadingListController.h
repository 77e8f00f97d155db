#pragma once

#include "platform/ui/ListController.h"

// A pane whose rows wait for an answer of the watch: a row tapped too early shows a spinner in place of its
// disclosure indicator (and its detail text) and is remembered, so the answer can open it.
class BRVRemoteLoadingListController : public vyra::ListController {
public:
    vyra::SpecifierPtr remoteLoadingSpecifier() const { return m_remoteLoadingSpecifier; }
    // Stops any other spinner first; the row is remembered also when it has no cell.
    void startSpinnerInCellForSpecifier(const vyra::SpecifierPtr& specifier);
    void stopSpinner();

protected:
    // Selects the row again, as a tap does (nothing when it is gone or the table is not loaded).
    void reselect(const vyra::SpecifierPtr& row);

private:
    vyra::SpecifierPtr m_remoteLoadingSpecifier;
};
