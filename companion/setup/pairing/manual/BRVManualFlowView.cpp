/*
 * Builds and lays out a form of two labelled text fields and two buttons above a replaceable
 * backdrop. create() constructs the view and then runs build(), which makes the subviews;
 * layoutSubviews stacks them from the top. A tap reaches pressedDone or pressedCancel through a
 * weak reference, and these hand the form itself to the delegate, which can then read the typed
 * text.
 */
#include "companion/setup/pairing/manual/BRVManualFlowView.h"

#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

using namespace vyra;

namespace {

std::shared_ptr<Label> formLabel(std::string text)
{
    auto label = std::make_shared<Label>(Rect {});
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::systemFont(18));
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setText(std::move(text));
    return label;
}

std::shared_ptr<TextField> formField()
{
    auto field = std::make_shared<TextField>(Rect {});
    field->setBackgroundColor(Color::whiteColor());
    // Typed values must arrive exactly as entered: the name goes into the magic code and the
    // Bluetooth data is read as hex, so a capital or a correction added by the keyboard could
    // spoil them.
    field->inputTraits().autocapitalizationType = TextAutocapitalizationType::None;
    field->inputTraits().autocorrectionType = TextAutocorrectionType::No;
    return field;
}

}

std::shared_ptr<BRVManualFlowView> BRVManualFlowView::create(const Rect& frame)
{
    auto view = std::make_shared<BRVManualFlowView>(frame);
    // Kept out of the constructor because build() needs shared_from_this().
    view->build();
    return view;
}

BRVManualFlowView::BRVManualFlowView(const Rect& frame)
    : View(frame)
{
}

void BRVManualFlowView::build()
{
    // A dimmed backdrop: black at 0.8 over whatever lies below.
    m_backdropView = std::make_shared<View>(bounds());
    m_backdropView->setBackgroundColor(Color::white(0, 0.8));
    // Added before the other subviews so that it lies beneath them; setBackdropView keeps that
    // order by inserting at index 0.
    addSubview(m_backdropView);

    m_instructions = formLabel("Enter values from the Pindle...");
    addSubview(m_instructions);
    m_deviceName = formLabel("Pdl: ");
    addSubview(m_deviceName);
    m_deviceNameTextField = formField();
    addSubview(m_deviceNameTextField);
    m_btData = formLabel("BT: ");
    addSubview(m_btData);
    m_btDataTextField = formField();
    addSubview(m_btDataTextField);

    // The view owns its buttons, and the buttons hold their actions, so a strong capture would
    // form a cycle that keeps the view alive for good.
    std::weak_ptr<BRVManualFlowView> weak = std::static_pointer_cast<BRVManualFlowView>(shared_from_this());
    // Makes one button from a string key and a member function pointer, which the action calls on
    // the locked view. The frames are left to layoutSubviews.
    auto button = [&](const char* key, void (BRVManualFlowView::*action)()) {
        auto made = Button::buttonWithType(ButtonType::System);
        made->setTitle(BRVLocalizedString(key));
        made->titleLabel()->setFont(Font::systemFont(18));
        made->titleLabel()->setTextAlignment(TextAlignment::Center);
        made->addAction(
            [weak, action](Control&) {
                if (auto self = weak.lock())
                    (self.get()->*action)();
            },
            ControlEvents::kTouchUpInside);
        addSubview(made);
        return made;
    };
    m_doneButton = button("DONE", &BRVManualFlowView::pressedDone);
    m_cancelButton = button("CANCEL", &BRVManualFlowView::pressedCancel);
}

void BRVManualFlowView::setBackdropView(std::shared_ptr<View> view)
{
    if (m_backdropView)
        m_backdropView->removeFromSuperview();
    // Null is accepted and leaves the form without a backdrop, which is why the uses of
    // m_backdropView check it.
    m_backdropView = std::move(view);
    if (m_backdropView)
        insertSubviewAtIndex(m_backdropView, 0);
}

void BRVManualFlowView::layoutSubviews()
{
    View::layoutSubviews();
    double width = bounds().width();
    if (m_backdropView)
        m_backdropView->setFrame(bounds());
    double y = 40;
    // Adds the gap, places the view, then moves y past it. Starting at 40, the five rows begin at
    // 40, 68, 93, 121 and 146, and y ends at 171, so the buttons sit at 177.
    auto row = [&](View& view, double gap) {
        y += gap;
        view.setFrame({ 0, y, width, kRowHeight });
        y += kRowHeight;
    };
    row(*m_instructions, 0);
    row(*m_deviceName, 3);
    row(*m_deviceNameTextField, 0);
    row(*m_btData, 3);
    row(*m_btDataTextField, 0);
    m_doneButton->setFrame({ 0, y + 6, 120, 30 });
    m_cancelButton->setFrame({ 120, y + 6, 120, 30 });
}

void BRVManualFlowView::pressedDone()
{
    PAIRING_LOG_WARNING("########### DONE");
    // The lock keeps the delegate alive during the call; with no delegate, the tap is only logged.
    if (auto delegate = this->delegate())
        delegate->pressedDone(*this);
}

void BRVManualFlowView::pressedCancel()
{
    PAIRING_LOG_WARNING("########### CANCEL");
    if (auto delegate = this->delegate())
        delegate->pressedCancel(*this);
}
