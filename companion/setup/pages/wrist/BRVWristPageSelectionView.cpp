/*
 * Wraps the wrist selection view behind the smaller interface that the wrist page uses. Calls from
 * the page go straight through to the wrapped view, while the view's delegate calls come back
 * through a forwarder that passes each one to the page under the same name. The forwarder is
 * needed because the view and the page use two separate delegate types. The page is held weakly,
 * so a call that arrives before a delegate is set, or after the page is gone, is dropped.
 */
#include "companion/setup/pages/wrist/BRVWristPageSelectionView.h"

#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"

namespace {

// Hands the view's delegate calls to the page.
class DelegateForwarder final : public BRVPindleWristSelectionViewDelegate {
public:
    void donePickedLeftArm(bool left) override
    {
        if (auto page = target.lock())
            page->donePickedLeftArm(left);
    }
    void selectedRestoreChoice() override
    {
        if (auto page = target.lock())
            page->selectedRestoreChoice();
    }
    void returnToRestoreChoice() override
    {
        if (auto page = target.lock())
            page->returnToRestoreChoice();
    }
    void proceedToRestore() override
    {
        if (auto page = target.lock())
            page->proceedToRestore();
    }
    void selectedUpdateChoice() override
    {
        if (auto page = target.lock())
            page->selectedUpdateChoice();
    }

    std::weak_ptr<BRVWristPageSelectionViewDelegate> target;
};

class PindleWristSelectionView final : public BRVWristPageSelectionView {
public:
    explicit PindleWristSelectionView(const vyra::Rect& frame)
        : m_view(BRVPindleWristSelectionView::create(frame, BRVSetupPagesHost()))
        , m_forwarder(std::make_shared<DelegateForwarder>())
    {
        // The view gets the forwarder once, here; a later setDelegate changes just the forwarder's
        // target and leaves the view alone.
        m_view->setDelegate(m_forwarder);
    }
    std::shared_ptr<vyra::View> view() const override { return m_view; }
    void setDelegate(std::weak_ptr<BRVWristPageSelectionViewDelegate> delegate) override
    {
        m_forwarder->target = std::move(delegate);
    }
    uint32_t mode() const override { return m_view->mode(); }
    void setModeAnimated(uint32_t mode, bool animated) override
    {
        // The number is cast without a range check, so the caller must pass a
        // BRVWristSelectionMode value such as kModeWrist, 4.
        m_view->setModeAnimated(static_cast<BRVWristSelectionMode>(mode), animated);
    }
    void setEnabled(bool enabled) override { m_view->setEnabled(enabled); }
    bool enabled() const override { return m_view->enabled(); }

private:
    std::shared_ptr<BRVPindleWristSelectionView> m_view;
    // Shared ownership here keeps the forwarder alive as long as this wrapper, whatever hold the
    // view takes on its delegate.
    std::shared_ptr<DelegateForwarder> m_forwarder;
};

}

std::shared_ptr<vyra::BarButtonItem> BRVWristPageSelectionView::fakeBackButtonItem(
    const std::shared_ptr<vyra::Object>& target, std::function<void()> action)
{
    return BRVPindleWristSelectionView::_fakeBackButtonItemForDelegateWithAction(target, std::move(action));
}

std::unique_ptr<BRVWristPageSelectionView> BRVMakeWristPageSelectionView(const vyra::Rect& frame)
{
    return std::make_unique<PindleWristSelectionView>(frame);
}
