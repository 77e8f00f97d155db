#pragma once

// What the wrist selection view hands to the page that shows it (the capture page or the wrist page), on the main
// thread.
class BRVPindleWristSelectionViewDelegate {
public:
    virtual ~BRVPindleWristSelectionViewDelegate() = default;
    // The wrist was chosen and written; yes for the left wrist.
    virtual void donePickedLeftArm(bool left) = 0;
    // The view moved on from the restore-or-new choice to the wrist choice.
    virtual void selectedRestoreChoice() = 0;
    virtual void returnToRestoreChoice() = 0;
    virtual void proceedToRestore() = 0;
    virtual void selectedUpdateChoice() = 0;
};
