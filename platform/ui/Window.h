#pragma once

#include "platform/ui/View.h"

#include <map>
#include <memory>

namespace vyra {

class ViewController;

// A window: the root of a view tree, its root controller, the key window's first responder, and the
// touch dispatch (hit test, gesture recognisers, then the hit view's responder chain).
class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;
    std::string className() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    void setRootViewController(const std::shared_ptr<ViewController>& controller);

    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    double windowLevel() const { return m_windowLevel; }
    void setWindowLevel(double level) { m_windowLevel = level; }

    std::shared_ptr<Responder> firstResponder() const { return m_firstResponder.lock(); }
    // For responders: records the new first responder (no responder callbacks). The keyboard shows while the
    // first responder takes text input; while a responder hands over to the next, it stays as it is.
    void setFirstResponder(const std::shared_ptr<Responder>& responder);
    void setFirstResponderHandover(bool handingOver) { m_firstResponderHandover = handingOver; }
    bool isKeyboardVisible() const { return m_keyboardVisible; }
    // Asks the first responder to resign (force: even when it would refuse).
    bool endEditing(bool force);

    // Touch events, points in window coordinates. Each call is one phase for a set of fingers
    // (identifiers stay the same across phases of one sequence).
    struct TouchPoint {
        int identifier = 0;
        Point location;
    };
    void sendTouches(TouchPhase phase, const std::vector<TouchPoint>& points);
    bool hasActiveTouches() const { return !m_touches.empty(); }

    // Layout passes requested by setNeedsLayout run from one main-queue task per window.
    void scheduleLayoutPass();
    // The whole tree's pending layout, now.
    void layoutNow();

    std::shared_ptr<Responder> nextResponder() const override;
    void setFrame(const Rect& frame) override;
    void layoutSubviews() override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;

    // Controllers presented modally over the root, in order (their views are in the window above the
    // root's view).
    void addPresentedView(const std::shared_ptr<View>& view);

    // Default tint of views without one.
    static Color defaultTintColor() { return Color::rgb(0, 122.0 / 255, 1); }

private:
    struct ActiveTouch {
        Touch touch;
        std::vector<std::shared_ptr<class GestureRecognizer>> recognizers;
        bool viewCancelled = false;
    };
    void deliver(TouchPhase phase, std::vector<ActiveTouch*>& touches);
    void endSequenceIfDone();

    std::shared_ptr<ViewController> m_rootViewController;
    std::weak_ptr<Responder> m_firstResponder;
    bool m_firstResponderHandover = false;
    bool m_keyboardVisible = false;
    double m_windowLevel = 0;
    bool m_visible = false;
    bool m_layoutScheduled = false;
    std::map<int, ActiveTouch> m_touches;
    std::vector<std::shared_ptr<class GestureRecognizer>> m_sequenceRecognizers;
    double m_lastTapTime = -1;
    Point m_lastTapLocation;
    int m_tapCount = 0;
};

using WindowPtr = std::shared_ptr<Window>;

}
