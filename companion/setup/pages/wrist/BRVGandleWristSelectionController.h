#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "companion/setup/pages/wrist/BRVWristPageSelectionView.h"
#include "platform/ui/ViewController.h"

#include <memory>

// The wrist selection view in a setup page of its own, for when the capture page is not there to host it: the
// restore-or-new choice, then the wrist (left: the next page; right: the crown page), or a restore. Backing out
// past the choices offers to start over.
class BRVGandleWristSelectionController : public vyra::ViewController,
                                          public BRVGandleController,
                                          public BRVWristPageSelectionViewDelegate {
public:
    BRVGandleWristSelectionController();
    std::string className() const override { return "BRVGandleWristSelectionController"; }

    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override { updateLayout(); }
    void updateLayout();

    void donePickedLeftArm(bool left) override;
    void proceedToRestore() override;
    void selectedRestoreChoice() override;
    void returnToRestoreChoice() override;
    // This page shows only the restore-or-new and wrist stages, so the update offer never reaches it.
    void selectedUpdateChoice() override { }
    void back();

    BRVWristPageSelectionView& wristSelectionView() const { return *m_wristSelectionView; }

private:
    std::shared_ptr<BRVGandleController> self();

    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
    std::unique_ptr<BRVWristPageSelectionView> m_wristSelectionView;
};
