#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {
class AlertController;
class View;
class Window;
}

namespace vyra::testing {

class TaskEnvironment;

// Drives the interface as a person would: finds elements on the screen, taps, long-presses, types into
// the first responder, scrolls, chooses alert actions, and reads the screen as indented text. Elements are
// found as a finger finds them: a view counts only when it is visible (not hidden, inside the window and its
// clipping ancestors) and nothing is drawn over the centre of its visible part but the view itself or its
// subviews; a view with another drawn in front of it there (a page presented over it, an alert, a bar) is
// covered. A tap also fails when the touch there would go to another view than the one tapped (a clear view
// over a button). When several match, the front-most wins. With a TaskEnvironment the driver settles animations and
// holds long presses on the manual clock.
class UIDriver {
public:
    // The key window of the application when no window is given.
    explicit UIDriver(TaskEnvironment* environment = nullptr);
    UIDriver(std::shared_ptr<Window> window, TaskEnvironment* environment = nullptr);

    std::shared_ptr<Window> window() const;
    void setWindow(std::shared_ptr<Window> window) { m_window = std::move(window); }

    // Finding. Text matches a label's text, a button's title, a text field's text or placeholder, a cell's
    // title, a navigation title, a bar button's title, an alert's action title, or an accessibility label.
    std::shared_ptr<View> findByText(const std::string& text) const;
    std::vector<std::shared_ptr<View>> findAllByText(const std::string& text) const;
    std::shared_ptr<View> findByIdentifier(const std::string& accessibilityIdentifier) const;
    std::vector<std::shared_ptr<View>> findByClass(const std::string& className) const;
    template <typename T> std::shared_ptr<T> findFirst() const
    {
        for (auto& view : drawnViews())
            if (auto typed = std::dynamic_pointer_cast<T>(view); typed && !coverOf(*view))
                return typed;
        return nullptr;
    }
    bool isShowing(const std::string& text) const { return findByText(text) != nullptr; }
    // Every view a finger reaches, in screen order.
    std::vector<std::shared_ptr<View>> visibleViews() const;
    // Every visible view, covered or not, in screen order.
    std::vector<std::shared_ptr<View>> drawnViews() const;
    // The centre of the view's visible part, in window points; none when no part of it is visible.
    std::optional<Point> touchPoint(const View& view) const;
    // The view drawn over `view` at its touch point (what leaves paint there, in front of it); null when the view
    // shows there itself (or is not visible at all).
    std::shared_ptr<View> coverOf(const View& view) const;
    // The cover, or else the view a touch at the touch point really goes to, when the view takes touches (or is
    // part of a control that does, as a button's title is) and the touch would go to another view than that one
    // or its subviews (a clear view over it that takes touches).
    std::shared_ptr<View> touchCoverOf(const View& view) const;
    // What shows `text` (or, with `orIdentifier`, has it as accessibility identifier) where a finger reaches it;
    // else an error that names what covers the front-most such view, or says nothing shows it.
    Result<std::shared_ptr<View>> locate(const std::string& text, bool orIdentifier = false) const;
    // A view as messages name it: its screen text line (or class), and the page it is on.
    static std::string describe(const View& view);

    // Touch. A tap goes through the window's touch dispatch at the centre of the element's visible part (hit
    // testing picks what really receives it). Taps on a text that is not shown fail with a not-found error, on a
    // covered element with an error naming the view that covers it.
    Status tap(const std::string& text);
    Status tapIdentifier(const std::string& accessibilityIdentifier);
    Status tapView(const std::shared_ptr<View>& view);
    void tapAt(Point pointInWindow);
    // Holds the touch for `seconds` on the manual clock (needs the TaskEnvironment).
    Status longPress(const std::string& text, double seconds = 1.0);
    Status longPressView(const std::shared_ptr<View>& view, double seconds = 1.0);
    // A finger drag from one point to another in steps.
    void drag(Point from, Point to, int steps = 5);
    // One finger on the manual clock (needs the TaskEnvironment): it presses at `from`, holds `hold` seconds,
    // moves to `to` in `steps` equal steps `stepDuration` apart, stays `dwell` seconds, then lifts (or the
    // system cancels the touch).
    struct TouchPath {
        Point from;
        Point to;
        double hold = 0;
        int steps = 5;
        double stepDuration = 1.0 / 60;
        double dwell = 0;
        bool cancel = false;
        // Runs with the finger still down, after the dwell (to look at the screen mid-gesture).
        std::function<void()> beforeLift;
    };
    Status touchAlongPath(const TouchPath& path);
    // A flick: from `from` at `velocity` points per second, one move per display frame for `seconds`, then
    // an immediate lift.
    Status fling(Point from, Point velocity, double seconds = 0.1);
    // Two fingers moving apart (scale > 1) or together around a view's centre.
    Status pinchView(const std::shared_ptr<View>& view, double scale);

    // Keyboard: types into the first responder ("\n" is the return key). Fails when nothing takes text.
    Status type(const std::string& text);
    Status deleteBackward(int count = 1);
    // Taps the field (making it first responder) and types.
    Status typeInto(const std::string& fieldTextOrPlaceholder, const std::string& text);

    // Scrolling: drags the first (or given) scroll view's content by dy points (positive: content moves up,
    // revealing what is below).
    Status scroll(double dy, const std::shared_ptr<View>& scrollView = nullptr);
    // Scrolls the front-most scroll view until an element with the text is visible.
    Status scrollTo(const std::string& text);

    // Alerts: the front-most presented alert controller, and choosing one of its actions by title.
    std::shared_ptr<AlertController> currentAlert() const;
    Status chooseAlertAction(const std::string& title);

    // Runs due tasks and completes animations and transitions (advances the manual clock by `seconds`).
    void settle(double seconds = 1.0);

    // The visible screen as indented text, after a layout pass; the lines of covered views end in " (covered)".
    std::string screenText() const;
    // The screen text without the lines of covered views: what a person sees of the screen.
    std::string uncoveredScreenText() const;
    // The key window drawn to a PNG file.
    Status renderPNG(const std::filesystem::path& path) const;

private:
    Point centerInWindow(const std::shared_ptr<View>& view) const;
    void layout() const;

    std::shared_ptr<Window> m_window;
    TaskEnvironment* m_environment = nullptr;
};

}
