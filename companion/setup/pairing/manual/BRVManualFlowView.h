/*
 * Declares the manual entry form together with the interface through which it reports its two
 * buttons. The form owns its subviews but not its delegate, and it must be made through create()
 * so that the subviews exist before layout.
 */
#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace vyra {
class Button;
class Label;
class TextField;
}

class BRVManualFlowView;

// Each call passes the form because the typed text isn't sent along: the receiver reads it from
// the text fields.
class BRVManualFlowViewDelegate {
public:
    virtual ~BRVManualFlowViewDelegate() = default;
    virtual void pressedCancel(BRVManualFlowView&) = 0;
    virtual void pressedDone(BRVManualFlowView&) = 0;
};

// The internal manual pairing form: the watch's device name and its Bluetooth data typed by a tester, over a
// dimmed backdrop, with Done and Cancel.
class BRVManualFlowView : public vyra::View {
public:
    // Shared by the label and text field rows; the buttons have a height of their own.
    static constexpr double kRowHeight = 25;

    static std::shared_ptr<BRVManualFlowView> create(const vyra::Rect& frame);
    // Public so that std::make_shared can reach it. It leaves the subview pointers null, and
    // layoutSubviews dereferences the labels, fields and buttons without a check.
    explicit BRVManualFlowView(const vyra::Rect& frame);
    std::string className() const override { return "BRVManualFlowView"; }

    // Null when no delegate was set or it has been destroyed, so check the result before use.
    std::shared_ptr<BRVManualFlowViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVManualFlowViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Can be null after setBackdropView was given null.
    const std::shared_ptr<vyra::View>& backdropView() const { return m_backdropView; }
    void setBackdropView(std::shared_ptr<vyra::View> view);
    const std::shared_ptr<vyra::Label>& instructions() const { return m_instructions; }
    const std::shared_ptr<vyra::Label>& deviceName() const { return m_deviceName; }
    const std::shared_ptr<vyra::Label>& btData() const { return m_btData; }
    const std::shared_ptr<vyra::TextField>& deviceNameTextField() const { return m_deviceNameTextField; }
    const std::shared_ptr<vyra::TextField>& btDataTextField() const { return m_btDataTextField; }
    const std::shared_ptr<vyra::Button>& doneButton() const { return m_doneButton; }
    const std::shared_ptr<vyra::Button>& cancelButton() const { return m_cancelButton; }

    void layoutSubviews() override;
    void pressedDone();
    void pressedCancel();

private:
    // Meant to run once per view, as a second run would add a second set of subviews.
    void build();

    // Weak because the page that acts as delegate owns the form.
    std::weak_ptr<BRVManualFlowViewDelegate> m_delegate;
    std::shared_ptr<vyra::View> m_backdropView;
    std::shared_ptr<vyra::Label> m_instructions;
    std::shared_ptr<vyra::Label> m_deviceName;
    std::shared_ptr<vyra::Label> m_btData;
    std::shared_ptr<vyra::TextField> m_deviceNameTextField;
    std::shared_ptr<vyra::TextField> m_btDataTextField;
    std::shared_ptr<vyra::Button> m_doneButton;
    std::shared_ptr<vyra::Button> m_cancelButton;
};
