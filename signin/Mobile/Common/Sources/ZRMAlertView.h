#pragma once

#include "platform/ui/AlertView.h"

#include <memory>

// Hears when the alert fades out under another alert and comes back.
class zrmAlertViewDelegateProtocol {
public:
    virtual ~zrmAlertViewDelegateProtocol() = default;
    virtual void zrmAlertViewWillBecomeInvisible() = 0;
    virtual void zrmAlertViewWillBecomeVisible() = 0;
};

// The alert of the alert-style sign-in dialog: it tells its owner before its alpha changes, so the owner can
// give up and take back the keyboard focus around the fade.
class ZRMAlertView : public vyra::AlertView {
public:
    using vyra::AlertView::AlertView;
    std::string className() const override { return "ZRMAlertView"; }

    std::weak_ptr<zrmAlertViewDelegateProtocol> zrmAlertViewDelegate() const { return m_zrmAlertViewDelegate; }
    void setZrmAlertViewDelegate(std::weak_ptr<zrmAlertViewDelegateProtocol> delegate)
    {
        m_zrmAlertViewDelegate = std::move(delegate);
    }
    void setAlpha(double alpha) override;

private:
    std::weak_ptr<zrmAlertViewDelegateProtocol> m_zrmAlertViewDelegate;
};
