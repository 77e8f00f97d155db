/*
 * Drives the UI the way a person would: it finds views by what they show, sends touches and text
 * to the window, and reads the screen back as text or an image. Searches lay out the window and
 * gather its drawn views back to front, then drop those whose touch point is painted over by
 * another view. Taps and long presses on a view also ask hit testing whether the touch would
 * arrive there. Timed gestures move the manual clock between touches, so they need an environment.
 * Without a fixed window, the app's key window is looked up at each use.
 */
#include "platform/ui/testing/UIDriver.h"

#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vyra::testing {

namespace {

Error notFound(const std::string& what)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, what);
}

// Compares whole strings, never parts. A matching accessibility label is enough, but one that
// differs does not rule the view out: its shown text is still tried.
bool matchesText(const View& view, const std::string& text)
{
    if (!view.accessibilityLabel().empty() && view.accessibilityLabel() == text)
        return true;
    if (auto* label = dynamic_cast<const Label*>(&view))
        return label->displayedText() == text;
    if (auto* button = dynamic_cast<const Button*>(&view)) {
        std::string title = button->currentTitle();
        // A back button can be named without its chevron: "Settings" matches a button titled "‹
        // Settings".
        return title == text || title == "‹ " + text;
    }
    // The placeholder counts only while the field is empty, as it is not on the screen otherwise.
    if (auto* field = dynamic_cast<const TextField*>(&view))
        return (!field->text().empty() && field->text() == text)
            || (field->text().empty() && field->placeholder() == text);
    // Only a text label that already exists is read, so searching does not create labels in cells.
    if (auto* cell = dynamic_cast<const TableViewCell*>(&view)) {
        auto label = cell->textLabelIfCreated();
        return label && label->displayedText() == text;
    }
    return false;
}

// Appends a view before its subviews and siblings in their order, so later entries are drawn in
// front. Callers that want the front-most match rely on this order.
void collect(const std::shared_ptr<View>& view, const Rect& clip, std::vector<std::shared_ptr<View>>& out)
{
    // A hidden or nearly transparent view takes its whole subtree with it.
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    Rect inWindow = view->convertRectToView(view->bounds(), nullptr);
    if (inWindow.intersects(clip))
        out.push_back(view);
    // The clip narrows only at views that clip. A subview may stick out of a parent that does not,
    // so subviews are visited even when the parent itself lies outside the clip.
    Rect childClip = view->clipsToBounds() ? clip.intersection(inWindow) : clip;
    for (auto& sub : view->subviews())
        collect(sub, childClip, out);
}

// The part of the view inside the window and its clipping ancestors, in window coordinates.
Rect visibleRect(const View& view, const Window& window)
{
    Rect rect = view.convertRectToView(view.bounds(), nullptr).intersection(window.bounds());
    for (auto ancestor = view.superview(); ancestor && !rect.isEmpty(); ancestor = ancestor->superview()) {
        if (ancestor->clipsToBounds())
            rect = rect.intersection(ancestor->convertRectToView(ancestor->bounds(), nullptr));
    }
    return rect;
}

// The views whose bounds hold a window point, front-most first: the reverse of the order they are drawn in.
// A view that clips leaves out its subviews outside it; a view that does not clip keeps them, as they are drawn.
void collectAt(const std::shared_ptr<View>& view, Point point, std::vector<std::shared_ptr<View>>& drawnOrder)
{
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    bool inside = view->pointInside(view->convertPointFromView(point, nullptr));
    if (view->clipsToBounds() && !inside)
        return;
    if (inside)
        drawnOrder.push_back(view);
    for (auto& sub : view->subviews())
        collectAt(sub, point, drawnOrder);
}

std::vector<std::shared_ptr<View>> viewsAt(const Window& window, Point point)
{
    std::vector<std::shared_ptr<View>> views;
    // Starts below the window, so the window itself is never reported as covering anything.
    for (auto& sub : window.subviews())
        collectAt(sub, point, views);
    std::reverse(views.begin(), views.end());
    return views;
}

// Whether the view itself (its background, drawing and layer contents, not its subviews) leaves paint at a
// window point, with its and its ancestors' alpha: a clear container, or a button with nothing drawn where the
// point is, lets what is behind show through.
bool paintsAt(View& view, Point inWindow)
{
    // Alpha multiplies up the chain: a view at 0.5 inside a parent at 0.5 counts as 0.25.
    double alpha = 1;
    for (const View* v = &view; v; v = v->superview().get())
        alpha *= v->alpha();
    Point local = view.convertPointFromView(inWindow, nullptr);
    // Drawing goes into a single clear pixel, so whatever the view paints at the point is all that
    // ends up in it.
    auto context = GraphicsContext::createImageContext({ 1, 1 }, false, 1);
    // Moves the asked point to the pixel's center: with local x = 30 the shift is -29.5, and 30
    // lands on 0.5.
    context->translate(0.5 - local.x, 0.5 - local.y);
    Rect bounds = view.bounds();
    if (auto background = view.backgroundColor(); background && !background->isClear())
        context->fillRect(bounds, *background);
    auto layer = view.layerIfCreated();
    auto presentation = layer ? layer->presentationLayer() : nullptr;
    if (presentation && presentation->backgroundColor() && !presentation->backgroundColor()->isClear())
        context->fillRect(bounds, *presentation->backgroundColor());
    // State that drawRect changes, such as a transform or clip, must not carry over into the layer
    // drawing below.
    context->save();
    view.drawRect(*context, bounds);
    context->restore();
    if (layer)
        layer->renderContentsAndSublayers(*context, bounds);
    constexpr double kCoveringAlpha = 0.1;
    // Index 3 is the pixel's alpha. A half-opaque pixel (128) under a combined alpha of 0.5 gives
    // about 0.25 and covers; an opaque one under 0.05 gives 0.05 and does not.
    return context->rawPixelAt(0, 0)[3] / 255.0 * alpha > kCoveringAlpha;
}

Error coveredError(const View& view, const View& cover)
{
    return notFound(UIDriver::describe(view) + " is covered by " + UIDriver::describe(cover));
}

}

UIDriver::UIDriver(TaskEnvironment* environment)
    : m_environment(environment)
{
}

UIDriver::UIDriver(std::shared_ptr<Window> window, TaskEnvironment* environment)
    : m_window(std::move(window))
    , m_environment(environment)
{
}

// A window given at construction wins. Otherwise the result can change between calls as the key
// window changes, and is null without an app.
std::shared_ptr<Window> UIDriver::window() const
{
    if (m_window)
        return m_window;
    auto app = Application::shared();
    return app ? app->keyWindow() : nullptr;
}

void UIDriver::layout() const
{
    if (auto w = window())
        w->layoutNow();
}

// Covered views are included; callers filter them with coverOf when it matters. Layout runs first,
// so frames are current.
std::vector<std::shared_ptr<View>> UIDriver::drawnViews() const
{
    std::vector<std::shared_ptr<View>> out;
    auto w = window();
    if (!w)
        return out;
    layout();
    for (auto& sub : w->subviews())
        collect(sub, w->bounds(), out);
    return out;
}

std::vector<std::shared_ptr<View>> UIDriver::visibleViews() const
{
    auto views = drawnViews();
    std::erase_if(views, [this](const std::shared_ptr<View>& view) { return coverOf(*view) != nullptr; });
    return views;
}

// The center of the part that can be seen, not of the whole view: a view from y = 600 to 700 in a
// window 667 high is touched at 633.5. Empty when the view is in another window, hidden, or
// clipped away entirely.
std::optional<Point> UIDriver::touchPoint(const View& view) const
{
    auto w = window();
    if (!w || view.window() != w || !view.isVisibleInHierarchy())
        return std::nullopt;
    Rect visible = visibleRect(view, *w);
    if (visible.isEmpty())
        return std::nullopt;
    return visible.center();
}

// Walks the views at the touch point from the front until it meets the view or a relative of it;
// whatever lies behind that cannot cover it. Null also means the view has no touch point, so it is
// not proof that the view can be seen.
std::shared_ptr<View> UIDriver::coverOf(const View& view) const
{
    auto at = touchPoint(view);
    if (!at)
        return nullptr;
    for (auto& front : viewsAt(*window(), *at)) {
        if (front.get() == &view || front->isDescendantOfView(&view) || view.isDescendantOfView(front.get()))
            return nullptr;
        // Views that paint nothing here, such as clear containers, are passed over and the walk
        // goes on behind them.
        if (paintsAt(*front, *at))
            return front;
    }
    return nullptr;
}

// Stricter than coverOf: a view that paints nothing can still take the touch, and hit testing
// finds it.
std::shared_ptr<View> UIDriver::touchCoverOf(const View& view) const
{
    if (auto cover = coverOf(view))
        return cover;
    // What the touch is for: the view, when it takes touches; else the control it is part of (a button's title);
    // else nothing in particular (a label in a row, beside the clear button that takes its touches).
    const View* target = &view;
    if (!view.isUserInteractionEnabled()) {
        target = nullptr;
        for (auto ancestor = view.superview(); ancestor && !target; ancestor = ancestor->superview()) {
            if (dynamic_cast<const Control*>(ancestor.get()))
                target = ancestor.get();
        }
    }
    auto at = touchPoint(view);
    if (!at || !target)
        return nullptr;
    auto hit = window()->hitTest(*at);
    // A hit on the target or inside it is a success. No hit at all is not reported as a cover,
    // since there is no view to name.
    if (!hit || hit.get() == target || hit->isDescendantOfView(target))
        return nullptr;
    return hit;
}

// Gives error messages a name for a view: its screen text or else its class, then its identifier,
// then the nearest controller.
std::string UIDriver::describe(const View& view)
{
    std::string text = view.screenTextLine();
    if (text.empty())
        text = view.className();
    // Text that already holds a '#' gets no identifier added, so it does not show twice.
    if (!view.accessibilityIdentifier().empty() && text.find('#') == std::string::npos)
        text += " #" + view.accessibilityIdentifier();
    // "of" marks the controller's own view; "on" marks a view somewhere below it.
    if (auto controller = view.viewController())
        return text + " of " + controller->className();
    for (auto owner = view.superview(); owner; owner = owner->superview()) {
        if (auto controller = owner->viewController())
            return text + " on " + controller->className();
    }
    return text;
}

// Searches front to back for the first uncovered match. If every match is covered, the error names
// the front-most one's cover, so a covered text can be told from an absent one.
Result<std::shared_ptr<View>> UIDriver::locate(const std::string& text, bool orIdentifier) const
{
    std::shared_ptr<View> covered;
    std::shared_ptr<View> cover;
    auto views = drawnViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (!matchesText(**it, text) && !(orIdentifier && (*it)->accessibilityIdentifier() == text))
            continue;
        auto front = coverOf(**it);
        if (!front)
            return *it;
        // Only the first covered match is remembered; the search continues, as one further back
        // may be free.
        if (!covered) {
            covered = *it;
            cover = front;
        }
    }
    if (covered)
        return notFound("\"" + text + "\" is covered by " + describe(*cover));
    return notFound("nothing on the screen shows \"" + text + "\"");
}

std::vector<std::shared_ptr<View>> UIDriver::findAllByText(const std::string& text) const
{
    std::vector<std::shared_ptr<View>> out;
    for (auto& view : drawnViews())
        if (matchesText(*view, text) && !coverOf(*view))
            out.push_back(view);
    return out;
}

std::shared_ptr<View> UIDriver::findByText(const std::string& text) const
{
    auto all = findAllByText(text);
    // Matches come back to front, so the last is the front-most.
    return all.empty() ? nullptr : all.back();
}

std::shared_ptr<View> UIDriver::findByIdentifier(const std::string& accessibilityIdentifier) const
{
    auto views = drawnViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->accessibilityIdentifier() == accessibilityIdentifier && !coverOf(**it))
            return *it;
    return nullptr;
}

std::vector<std::shared_ptr<View>> UIDriver::findByClass(const std::string& className) const
{
    std::vector<std::shared_ptr<View>> out;
    for (auto& view : drawnViews())
        if (view->className() == className && !coverOf(*view))
            out.push_back(view);
    return out;
}

Point UIDriver::centerInWindow(const std::shared_ptr<View>& view) const
{
    auto at = touchPoint(*view);
    // The fallback keeps a point even for a view with no visible part, where a touch may land on
    // something else.
    return at ? *at : view->convertRectToView(view->bounds(), nullptr).center();
}

void UIDriver::tapAt(Point pointInWindow)
{
    auto w = window();
    if (!w)
        return;
    // Both phases carry touch id 1, which makes them one touch, and the clock does not move
    // between them.
    w->sendTouches(TouchPhase::Began, { { 1, pointInWindow } });
    w->sendTouches(TouchPhase::Ended, { { 1, pointInWindow } });
}

Status UIDriver::tapView(const std::shared_ptr<View>& view)
{
    if (!view || !window())
        return notFound("no view to tap");
    // Layout must come before the cover test, which works from current frames; the tap then goes
    // to the same touch point that was tested.
    layout();
    if (auto cover = touchCoverOf(*view))
        return coveredError(*view, *cover);
    tapAt(centerInWindow(view));
    return {};
}

Status UIDriver::tap(const std::string& text)
{
    auto view = locate(text);
    if (!view)
        return view.error();
    return tapView(*view);
}

Status UIDriver::tapIdentifier(const std::string& accessibilityIdentifier)
{
    // The plain search returns only uncovered views. The second pass below runs just to explain a
    // failure: a covered view is named with its cover.
    if (auto view = findByIdentifier(accessibilityIdentifier))
        return tapView(view);
    auto views = drawnViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->accessibilityIdentifier() != accessibilityIdentifier)
            continue;
        if (auto cover = coverOf(**it))
            return coveredError(**it, *cover);
    }
    return notFound("no visible view has the identifier \"" + accessibilityIdentifier + "\"");
}

Status UIDriver::longPressView(const std::shared_ptr<View>& view, double seconds)
{
    if (!view)
        return notFound("no view to press");
    // Without a clock to advance, the press would begin and end at the same instant.
    if (!m_environment)
        return Error::withDescription(kPlatformErrorDomain, kErrorUnsupported, "a long press needs the manual clock");
    layout();
    if (auto cover = touchCoverOf(*view))
        return coveredError(*view, *cover);
    auto w = window();
    Point p = centerInWindow(view);
    w->sendTouches(TouchPhase::Began, { { 1, p } });
    // Timers that fall due within this time run while the finger is still down.
    m_environment->advance(seconds);
    w->sendTouches(TouchPhase::Ended, { { 1, p } });
    return {};
}

Status UIDriver::longPress(const std::string& text, double seconds)
{
    auto view = locate(text);
    if (!view)
        return view.error();
    return longPressView(*view, seconds);
}

void UIDriver::drag(Point from, Point to, int steps)
{
    auto w = window();
    if (!w)
        return;
    layout();
    // At least one move is sent, and the last one lands exactly on the end: 4 steps from x = 0 to
    // 100 give 25, 50, 75 and 100.
    steps = std::max(1, steps);
    w->sendTouches(TouchPhase::Began, { { 1, from } });
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        w->sendTouches(TouchPhase::Moved, { { 1, { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t } } });
    }
    w->sendTouches(TouchPhase::Ended, { { 1, to } });
}

// A timed drag: press, hold, evenly spaced moves, dwell, then lift or cancel. Unlike drag, the
// clock moves before each step, so recognizers that measure time or speed see a real pace.
Status UIDriver::touchAlongPath(const TouchPath& path)
{
    if (!m_environment)
        return Error::withDescription(kPlatformErrorDomain, kErrorUnsupported, "a timed touch needs the manual clock");
    auto w = window();
    if (!w)
        return notFound("no window");
    layout();
    int steps = std::max(1, path.steps);
    w->sendTouches(TouchPhase::Began, { { 1, path.from } });
    m_environment->advance(path.hold);
    // Holds the last point sent, so the touch ends where it last moved and the lift adds no jump.
    Point at = path.from;
    for (int i = 1; i <= steps; ++i) {
        m_environment->advance(path.stepDuration);
        double t = static_cast<double>(i) / steps;
        at = { path.from.x + (path.to.x - path.from.x) * t, path.from.y + (path.to.y - path.from.y) * t };
        w->sendTouches(TouchPhase::Moved, { { 1, at } });
    }
    m_environment->advance(path.dwell);
    // Runs while the finger is still down, so a caller can inspect the state in mid-gesture.
    if (path.beforeLift)
        path.beforeLift();
    w->sendTouches(path.cancel ? TouchPhase::Cancelled : TouchPhase::Ended, { { 1, at } });
    return {};
}

Status UIDriver::fling(Point from, Point velocity, double seconds)
{
    // One move per frame at 60 a second, and at least two. A velocity of 600 for 0.1 seconds gives
    // 6 frames of 10 points, 60 in all; 0.01 seconds rounds to 1 frame and is raised to 2.
    int frames = std::max(2, static_cast<int>(std::lround(seconds * 60)));
    double frame = 1.0 / 60;
    Point to { from.x + velocity.x * frame * frames, from.y + velocity.y * frame * frames };
    // Hold and dwell are zero, so the finger lifts while still at speed; a dwell would let the
    // velocity die away.
    return touchAlongPath({ from, to, 0, frames, frame, 0, false, nullptr });
}

Status UIDriver::pinchView(const std::shared_ptr<View>& view, double scale)
{
    if (!view)
        return notFound("no view to pinch");
    auto w = window();
    Point c = centerInWindow(view);
    // Each finger starts 40 points from the center, so the final distance divided by the first is
    // the scale. At scale 2 the four moves put them 50, 60, 70 and 80 points out.
    double d0 = 40, d1 = 40 * scale;
    w->sendTouches(TouchPhase::Began, { { 1, { c.x - d0, c.y } }, { 2, { c.x + d0, c.y } } });
    for (int i = 1; i <= 4; ++i) {
        double d = d0 + (d1 - d0) * i / 4;
        w->sendTouches(TouchPhase::Moved, { { 1, { c.x - d, c.y } }, { 2, { c.x + d, c.y } } });
    }
    w->sendTouches(TouchPhase::Ended, { { 1, { c.x - d1, c.y } }, { 2, { c.x + d1, c.y } } });
    return {};
}

Status UIDriver::type(const std::string& text)
{
    // Text goes to whatever has focus, so a field must have become first responder beforehand, for
    // example through a tap.
    auto w = window();
    auto responder = w ? w->firstResponder() : nullptr;
    if (!responder || !responder->hasTextInput())
        return notFound("nothing takes typed text (no text input is the first responder)");
    responder->insertText(text);
    return {};
}

Status UIDriver::deleteBackward(int count)
{
    auto w = window();
    auto responder = w ? w->firstResponder() : nullptr;
    if (!responder || !responder->hasTextInput())
        return notFound("nothing takes typed text (no text input is the first responder)");
    // A count of zero or less deletes nothing, yet a text input must still be focused to get this
    // far.
    for (int i = 0; i < count; ++i)
        responder->deleteBackward();
    return {};
}

Status UIDriver::typeInto(const std::string& fieldTextOrPlaceholder, const std::string& text)
{
    // The tap is what gives the field focus; if it fails, nothing is typed into a field focused
    // earlier.
    if (auto status = tap(fieldTextOrPlaceholder); !status.ok())
        return status;
    return type(text);
}

Status UIDriver::scroll(double dy, const std::shared_ptr<View>& scrollView)
{
    auto target = std::dynamic_pointer_cast<ScrollView>(scrollView);
    // Applies to a null argument and to a view that is not a scroll view. The loop keeps the last
    // match, which is the front-most enabled one, so an inner scroll view wins over the one around
    // it.
    if (!target) {
        for (auto& view : visibleViews()) {
            if (auto s = std::dynamic_pointer_cast<ScrollView>(view); s && s->isScrollEnabled())
                target = s;
        }
    }
    if (!target)
        return notFound("no scroll view on the screen");
    target->dragBy(0, dy);
    layout();
    return {};
}

// Looks, then drags, until the text is fully inside the front-most scroll view. It drags in one
// direction only, so text before the current offset is not searched for.
Status UIDriver::scrollTo(const std::string& text)
{
    std::shared_ptr<ScrollView> target;
    for (auto& view : visibleViews()) {
        if (auto s = std::dynamic_pointer_cast<ScrollView>(view); s && s->isScrollEnabled())
            target = s;
    }
    for (int i = 0; i < 200; ++i) {
        if (auto found = findByText(text)) {
            if (!target || found->isDescendantOfView(target.get())) {
                // Both rectangles are in the scroll view's coordinates. The inset is taken off
                // because content under it, such as below a bar, does not count as revealed.
                Rect visible = target ? target->bounds().inset(target->contentInset()) : Rect {};
                Rect r = target ? found->convertRectToView(found->bounds(), target.get()) : Rect {};
                if (!target || (r.minY() >= visible.minY() && r.maxY() <= visible.maxY()))
                    return {};
            } else {
                // A match outside the scroll view will not move with it, so being found is enough.
                return {};
            }
        }
        if (!target)
            break;
        Point before = target->contentOffset();
        // A third of the height per step, so steps overlap and short rows are not jumped over: 480
        // high moves 160 at a time, and 30 high uses the minimum of 20.
        target->dragBy(0, std::max(20.0, target->bounds().height() / 3));
        layout();
        // An offset that no longer changes means the end is reached. Together with the limit of
        // 200 rounds this ends the search.
        if (target->contentOffset() == before)
            break;
    }
    // Accepts text that is found but never fitted whole, such as a row taller than the visible
    // area.
    if (findByText(text))
        return {};
    return notFound("scrolling did not reveal \"" + text + "\"");
}

std::shared_ptr<AlertController> UIDriver::currentAlert() const
{
    auto w = window();
    if (!w)
        return nullptr;
    auto& subs = w->subviews();
    // From the front, so with several alerts the top one is returned. Only the window's direct
    // subviews are looked at.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto alert = std::dynamic_pointer_cast<AlertController>((*it)->viewController()))
            return alert;
    }
    return nullptr;
}

Status UIDriver::chooseAlertAction(const std::string& title)
{
    auto alert = currentAlert();
    if (!alert)
        return notFound("no alert is shown");
    layout();
    std::vector<std::shared_ptr<View>> views;
    // Collects from the alert's own view, so a button with the same title on the page behind is
    // not chosen.
    collect(alert->view(), window()->bounds(), views);
    for (auto& view : views) {
        auto button = std::dynamic_pointer_cast<Button>(view);
        if (button && button->currentTitle() == title)
            return tapView(button);
    }
    return notFound("the alert has no action \"" + title + "\"");
}

void UIDriver::settle(double seconds)
{
    // Without an environment no time passes and only the layout is brought up to date.
    if (m_environment)
        m_environment->advance(seconds);
    layout();
}

std::string UIDriver::screenText() const
{
    auto w = window();
    if (!w)
        return {};
    layout();
    ScreenTextWriter writer;
    // The writer asks this for views as it goes, so its cover marks follow the same rule as the
    // searches.
    writer.setCoverTest([this](const View& view) { return coverOf(view) != nullptr; });
    w->writeScreenText(writer, w->bounds());
    return writer.text();
}

// Drops the lines of the screen text that end with the covered mark and keeps the others
// unchanged, line ends included.
std::string UIDriver::uncoveredScreenText() const
{
    std::string shown;
    std::string text = screenText();
    std::string_view mark = ScreenTextWriter::kCoveredMark;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The end includes the newline; a last line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + start, end - start);
        // The mark is compared without the newline, which would otherwise hide it at the end of
        // the line.
        std::string_view content = line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
        if (!content.ends_with(mark))
            shown += line;
        start = end;
    }
    return shown;
}

Status UIDriver::renderPNG(const std::filesystem::path& path) const
{
    auto w = window();
    if (!w)
        return notFound("no window to render");
    layout();
    // Drawn at scale 2, or 1 when the window has no width.
    return ViewRenderer::renderPNG(*w, path, w->bounds().width() > 0 ? 2 : 1);
}

}
