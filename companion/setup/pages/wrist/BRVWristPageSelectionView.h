#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vyra {
class BarButtonItem;
class View;
}

// What the wrist selection view tells the page that shows it (the view's own delegate calls, one to one).
class BRVWristPageSelectionViewDelegate {
public:
    virtual ~BRVWristPageSelectionViewDelegate() = default;
    virtual void donePickedLeftArm(bool left) = 0;
    virtual void selectedRestoreChoice() = 0;
    virtual void returnToRestoreChoice() = 0;
    virtual void proceedToRestore() = 0;
    virtual void selectedUpdateChoice() = 0;
};

// The wrist selection view (BRVPindleWristSelectionView, with its stages, outro videos and the "wornOnRightArm"
// write) as the wrist page drives it: the stages the page uses and the page's side of the view's delegate.
class BRVWristPageSelectionView {
public:
    // The stages the wrist page uses (the view's BRVWristSelectionMode values).
    static constexpr uint32_t kModeRestoreOrNew = 3;
    static constexpr uint32_t kModeWrist = 4;

    virtual ~BRVWristPageSelectionView() = default;
    virtual std::shared_ptr<vyra::View> view() const = 0;
    virtual void setDelegate(std::weak_ptr<BRVWristPageSelectionViewDelegate> delegate) = 0;
    virtual uint32_t mode() const = 0;
    virtual void setModeAnimated(uint32_t mode, bool animated) = 0;
    void setMode(uint32_t mode) { setModeAnimated(mode, true); }
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;

    // The view's bar item that looks like the system back button.
    static std::shared_ptr<vyra::BarButtonItem> fakeBackButtonItem(
        const std::shared_ptr<vyra::Object>& target, std::function<void()> action);
};

// A new wrist selection view with the given frame.
std::unique_ptr<BRVWristPageSelectionView> BRVMakeWristPageSelectionView(const vyra::Rect& frame);
