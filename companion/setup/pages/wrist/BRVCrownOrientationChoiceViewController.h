#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "platform/ui/ViewController.h"

#include <memory>

class BRVWatchView;

namespace vyra {
class Button;
class GestureRecognizer;
class Label;
class TapGestureRecognizer;
}

// Asks on which side of the case the crown sits, tells the watch, and stores the answer as "invertUI" in the
// watch's system domain (YES for a crown on the left). The terms page follows.
class BRVCrownOrientationChoiceViewController : public vyra::ViewController, public BRVGandleController {
public:
    static constexpr const char* kWatchSystemDomain = "com.quelm.vesk";
    static constexpr const char* kInvertUIKey = "invertUI";

    BRVCrownOrientationChoiceViewController();
    std::string className() const override { return "BRVCrownOrientationChoiceViewController"; }

    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void tappedCrownImage(vyra::GestureRecognizer& recognizer);
    void madeCrownSelection(const std::shared_ptr<vyra::Button>& sender);
    void _selectedCrownOnRight(bool right);
    // A tap at x on a picture `width` wide chooses the right crown only right of the (floored) middle.
    static bool tapChoosesRightCrown(double x, double width);

    std::shared_ptr<BRVWatchView> crownChoiceView() const { return m_crownChoiceView; }
    std::shared_ptr<vyra::TapGestureRecognizer> crownTapRecognizer() const { return m_crownTapRecognizer; }
    std::shared_ptr<vyra::Label> crownTitleLabel() const { return m_crownTitleLabel; }
    std::shared_ptr<vyra::Label> crownTitleDetailLabel() const { return m_crownTitleDetailLabel; }
    std::shared_ptr<vyra::Label> crownDetailLabel() const { return m_crownDetailLabel; }
    std::shared_ptr<vyra::Button> leftCrownButton() const { return m_leftCrownButton; }
    std::shared_ptr<vyra::Button> rightCrownButton() const { return m_rightCrownButton; }

private:
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
    std::shared_ptr<BRVWatchView> m_crownChoiceView;
    std::shared_ptr<vyra::TapGestureRecognizer> m_crownTapRecognizer;
    std::shared_ptr<vyra::Label> m_crownTitleLabel;
    std::shared_ptr<vyra::Label> m_crownTitleDetailLabel;
    std::shared_ptr<vyra::Label> m_crownDetailLabel;
    std::shared_ptr<vyra::Button> m_leftCrownButton;
    std::shared_ptr<vyra::Button> m_rightCrownButton;
};
