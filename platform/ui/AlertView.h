#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {

class AlertController;
class AlertView;
class Button;
class TextField;
class View;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, long) { }
    virtual void alertViewCancel(AlertView&) { }
    virtual void willPresentAlertView(AlertView&) { }
    virtual void didPresentAlertView(AlertView&) { }
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, long) { }
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, long) { }
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

// The older alert: buttons by index (in the order added), a cancel button index, a delegate. It is shown
// through an AlertController presented on the key window's front-most controller, in the older look (a dark box
// with white texts). An alert shown over a visible
// one fades that one out (alpha 0) until it closes; the fading goes through setAlpha, which a subclass may
// override to hear of it.
//
// The text fields of the input styles are the alert's own: they are shown in it as they are (delegate, placeholder
// and traits kept), and after each change of their text the delegate decides whether the first other button is
// enabled.
//
// From the will-present callback on, its owner may place the alert's box itself (frame, center, bounds, the
// button views) and add views of its own into it, as the older text-entry look did; the alert keeps them there.
class AlertView : public Object {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
        std::string cancelButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;
    std::string className() const override { return "AlertView"; }

    const std::string& title() const { return m_title; }
    // While shown, the alert's box shows the new text at once.
    void setTitle(std::string title);
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);
    std::weak_ptr<AlertViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    AlertViewStyle alertViewStyle() const { return m_style; }
    void setAlertViewStyle(AlertViewStyle style);
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }

    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(m_buttons.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancelButtonIndex; }
    void setCancelButtonIndex(long index) { m_cancelButtonIndex = index; }
    long firstOtherButtonIndex() const;
    // The text fields of the input styles (index 0, and 1 for the password of the login style).
    std::shared_ptr<TextField> textFieldAtIndex(size_t index) const;

    double alpha() const { return m_alpha; }
    virtual void setAlpha(double alpha);

    // The box's geometry in the screen's coordinates (zero before the will-present callback).
    Rect frame() const;
    void setFrame(const Rect& frame);
    Point center() const;
    void setCenter(Point center);
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    std::vector<std::shared_ptr<Button>> buttonViews() const;
    void addSubview(const std::shared_ptr<View>& view);

    bool isVisible() const { return m_visible; }
    void show();
    // Dismisses with a button index (-1: none); the clicked callback is not sent.
    void dismissWithClickedButtonIndex(long index, bool animated);
    // What tapping a button does: clicked, will dismiss, dismissal, did dismiss.
    void clickButtonAtIndex(long index);
    // The controller that shows the alert, while it exists (from show() until the dismissal has ended).
    std::shared_ptr<AlertController> alertController() const { return m_controller.lock(); }

private:
    void dismiss(long index, bool animated, bool clicked);
    // Asks the delegate whether the first other button is enabled.
    void updateFirstOtherButton();
    // The box, its geometry kept from now on; none before the will-present callback.
    std::shared_ptr<View> ownedPanel() const;

    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttons;
    long m_cancelButtonIndex = -1;
    AlertViewStyle m_style = AlertViewStyle::Default;
    std::vector<std::shared_ptr<TextField>> m_textFields;
    long m_tag = 0;
    bool m_visible = false;
    double m_alpha = 1;
    // The alert this one faded out when it was shown.
    std::weak_ptr<AlertView> m_covered;
    // The controller owns the alert while it is shown, so the alert holds it weakly.
    std::weak_ptr<AlertController> m_controller;
    std::vector<std::shared_ptr<void>> m_fieldObservations;
};

}
