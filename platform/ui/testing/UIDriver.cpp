#include "platform/ui/testing/UIDriver.h"

#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace vyra::testing {

namespace {

Error notFound(const std::string& what)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, what);
}

bool matchesText(const View& view, const std::string& text)
{
    if (!view.accessibilityLabel().empty() && view.accessibilityLabel() == text)
        return true;
    if (auto* label = dynamic_cast<const Label*>(&view))
        return label->displayedText() == text;
    if (auto* button = dynamic_cast<const Button*>(&view)) {
        std::string title = button->currentTitle();
        return title == text || title == "‹ " + text;
    }
    if (auto* field = dynamic_cast<const TextField*>(&view))
        return (!field->text().empty() && field->text() == text)
            || (field->text().empty() && field->placeholder() == text);
    if (auto* cell = dynamic_cast<const TableViewCell*>(&view)) {
        auto label = cell->textLabelIfCreated();
        return label && label->displayedText() == text;
    }
    return false;
}

void collect(const std::shared_ptr<View>& view, const Rect& clip, std::vector<std::shared_ptr<View>>& out)
{
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    Rect inWindow = view->convertRectToView(view->bounds(), nullptr);
    if (inWindow.intersects(clip))
        out.push_back(view);
    Rect childClip = view->clipsToBounds() ? clip.intersection(inWindow) : clip;
    for (auto& sub : view->subviews())
        collect(sub, childClip, out);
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

std::vector<std::shared_ptr<View>> UIDriver::visibleViews() const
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

std::vector<std::shared_ptr<View>> UIDriver::findAllByText(const std::string& text) const
{
    std::vector<std::shared_ptr<View>> out;
    for (auto& view : visibleViews())
        if (matchesText(*view, text))
            out.push_back(view);
    return out;
}

std::shared_ptr<View> UIDriver::findByText(const std::string& text) const
{
    auto all = findAllByText(text);
    return all.empty() ? nullptr : all.back();
}

std::shared_ptr<View> UIDriver::findByIdentifier(const std::string& accessibilityIdentifier) const
{
    std::shared_ptr<View> found;
    for (auto& view : visibleViews())
        if (view->accessibilityIdentifier() == accessibilityIdentifier)
            found = view;
    return found;
}

std::vector<std::shared_ptr<View>> UIDriver::findByClass(const std::string& className) const
{
    std::vector<std::shared_ptr<View>> out;
    for (auto& view : visibleViews())
        if (view->className() == className)
            out.push_back(view);
    return out;
}

Point UIDriver::centerInWindow(const std::shared_ptr<View>& view) const
{
    Rect r = view->convertRectToView(view->bounds(), nullptr);
    if (auto w = window())
        r = r.intersection(w->bounds()).isEmpty() ? r : r.intersection(w->bounds());
    return r.center();
}

std::shared_ptr<View> UIDriver::resolveTapTarget(const std::shared_ptr<View>& view) const
{
    return view;
}

void UIDriver::tapAt(Point pointInWindow)
{
    auto w = window();
    if (!w)
        return;
    w->sendTouches(TouchPhase::Began, { { 1, pointInWindow } });
    w->sendTouches(TouchPhase::Ended, { { 1, pointInWindow } });
}

Status UIDriver::tapView(const std::shared_ptr<View>& view)
{
    if (!view || !window())
        return notFound("no view to tap");
    layout();
    tapAt(centerInWindow(resolveTapTarget(view)));
    return {};
}

Status UIDriver::tap(const std::string& text)
{
    auto view = findByText(text);
    if (!view)
        return notFound("nothing on the screen shows \"" + text + "\"");
    return tapView(view);
}

Status UIDriver::tapIdentifier(const std::string& accessibilityIdentifier)
{
    auto view = findByIdentifier(accessibilityIdentifier);
    if (!view)
        return notFound("no visible view has the identifier \"" + accessibilityIdentifier + "\"");
    return tapView(view);
}

Status UIDriver::longPressView(const std::shared_ptr<View>& view, double seconds)
{
    if (!view)
        return notFound("no view to press");
    if (!m_environment)
        return Error::withDescription(kPlatformErrorDomain, kErrorUnsupported, "a long press needs the manual clock");
    auto w = window();
    Point p = centerInWindow(view);
    w->sendTouches(TouchPhase::Began, { { 1, p } });
    m_environment->advance(seconds);
    w->sendTouches(TouchPhase::Ended, { { 1, p } });
    return {};
}

Status UIDriver::longPress(const std::string& text, double seconds)
{
    auto view = findByText(text);
    if (!view)
        return notFound("nothing on the screen shows \"" + text + "\"");
    return longPressView(view, seconds);
}

void UIDriver::drag(Point from, Point to, int steps)
{
    auto w = window();
    if (!w)
        return;
    layout();
    steps = std::max(1, steps);
    w->sendTouches(TouchPhase::Began, { { 1, from } });
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        w->sendTouches(TouchPhase::Moved, { { 1, { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t } } });
    }
    w->sendTouches(TouchPhase::Ended, { { 1, to } });
}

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
    Point at = path.from;
    for (int i = 1; i <= steps; ++i) {
        m_environment->advance(path.stepDuration);
        double t = static_cast<double>(i) / steps;
        at = { path.from.x + (path.to.x - path.from.x) * t, path.from.y + (path.to.y - path.from.y) * t };
        w->sendTouches(TouchPhase::Moved, { { 1, at } });
    }
    m_environment->advance(path.dwell);
    if (path.beforeLift)
        path.beforeLift();
    w->sendTouches(path.cancel ? TouchPhase::Cancelled : TouchPhase::Ended, { { 1, at } });
    return {};
}

Status UIDriver::fling(Point from, Point velocity, double seconds)
{
    int frames = std::max(2, static_cast<int>(std::lround(seconds * 60)));
    double frame = 1.0 / 60;
    Point to { from.x + velocity.x * frame * frames, from.y + velocity.y * frame * frames };
    return touchAlongPath({ from, to, 0, frames, frame, 0, false, nullptr });
}

Status UIDriver::pinchView(const std::shared_ptr<View>& view, double scale)
{
    if (!view)
        return notFound("no view to pinch");
    auto w = window();
    Point c = centerInWindow(view);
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
    for (int i = 0; i < count; ++i)
        responder->deleteBackward();
    return {};
}

Status UIDriver::typeInto(const std::string& fieldTextOrPlaceholder, const std::string& text)
{
    if (auto status = tap(fieldTextOrPlaceholder); !status.ok())
        return status;
    return type(text);
}

Status UIDriver::scroll(double dy, const std::shared_ptr<View>& scrollView)
{
    auto target = std::dynamic_pointer_cast<ScrollView>(scrollView);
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
                Rect visible = target ? target->bounds().inset(target->contentInset()) : Rect {};
                Rect r = target ? found->convertRectToView(found->bounds(), target.get()) : Rect {};
                if (!target || (r.minY() >= visible.minY() && r.maxY() <= visible.maxY()))
                    return {};
            } else {
                return {};
            }
        }
        if (!target)
            break;
        Point before = target->contentOffset();
        target->dragBy(0, std::max(20.0, target->bounds().height() / 3));
        layout();
        if (target->contentOffset() == before)
            break;
    }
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
    w->writeScreenText(writer, w->bounds());
    return writer.text();
}

Status UIDriver::renderPNG(const std::filesystem::path& path) const
{
    auto w = window();
    if (!w)
        return notFound("no window to render");
    layout();
    return ViewRenderer::renderPNG(*w, path, w->bounds().width() > 0 ? 2 : 1);
}

}
