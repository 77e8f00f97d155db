#include "companion/setup/BRVWristPageSelectionView.h"

#include "companion/setup/BRVFakeBackButtonItem.h"
#include "platform/ui/View.h"

// Until the capture page's wrist selection view is in the tree, the seam holds a plain view that keeps the
// stage and the enabled flag; the wrist page's own behaviour does not depend on what the view draws.
namespace {

class PlainWristSelectionView final : public BRVWristPageSelectionView {
public:
    explicit PlainWristSelectionView(const vyra::Rect& frame)
        : m_view(std::make_shared<vyra::View>(frame))
    {
        m_view->setBackgroundColor(vyra::Color::black());
    }
    std::shared_ptr<vyra::View> view() const override { return m_view; }
    void setDelegate(std::weak_ptr<BRVWristPageSelectionViewDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    uint32_t mode() const override { return m_mode; }
    void setModeAnimated(uint32_t mode, bool) override
    {
        uint32_t old = m_mode;
        m_mode = mode;
        // The view tells its page when it moves on from the restore-or-new choice to the wrist choice.
        if (old == kModeRestoreOrNew && mode == kModeWrist) {
            if (auto delegate = m_delegate.lock())
                delegate->selectedRestoreChoice();
        }
    }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool enabled() const override { return m_enabled; }

private:
    std::shared_ptr<vyra::View> m_view;
    std::weak_ptr<BRVWristPageSelectionViewDelegate> m_delegate;
    uint32_t m_mode = 0;
    bool m_enabled = false;
};

}

std::shared_ptr<vyra::BarButtonItem> BRVWristPageSelectionView::fakeBackButtonItem(
    const std::shared_ptr<vyra::Object>& target, std::function<void()> action)
{
    return BRVFakeBackButtonItem(target, std::move(action));
}

std::unique_ptr<BRVWristPageSelectionView> BRVMakeWristPageSelectionView(const vyra::Rect& frame)
{
    return std::make_unique<PlainWristSelectionView>(frame);
}
