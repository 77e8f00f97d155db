/*
 * Presents and dismisses dialogs one at a time, guarded by a process-wide flag. Showing and hiding
 * raise it, and the did-appear and did-disappear callbacks lower it; a request made in between is
 * put on a timer that makes the same call again. The appearance callbacks also swap the
 * application's status-bar style and put the old one back.
 */
#include "signin/Mobile/Common/Sources/ZRMDialog.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "signin/Mobile/Common/Sources/ZRMImages.h"

#include <algorithm>

namespace {

bool s_dialogOnFlight = false;

}

ZRMDialog::~ZRMDialog()
{
    // Stops the waiting retries with the dialog. The flag is cleared too, since a dialog destroyed
    // in mid-flight gets no further callback to do it.
    for (auto& retry : m_retries)
        retry->invalidate();
    s_dialogOnFlight = false;
}

bool ZRMDialog::isTablet()
{
    return vyra::Device::currentDevice()->kind() == vyra::DeviceKind::Tablet;
}

bool ZRMDialog::dialogOnFlight()
{
    return s_dialogOnFlight;
}

void ZRMDialog::setDialogOnFlight(bool onFlight)
{
    s_dialogOnFlight = onFlight;
}

bool ZRMDialog::retryWhileOnFlight(void (ZRMDialog::*operation)(const Options&), const Options& options)
{
    // Drops finished timers on every call, so repeated retries do not pile up in the list.
    std::erase_if(m_retries, [](const auto& timer) { return !timer->isValid(); });
    if (!s_dialogOnFlight)
        return false;
    // The weak reference keeps a waiting timer from holding the dialog alive. The options are
    // copied, so the parent does stay alive until the timer is done with them. Each retry tests
    // the flag anew and may queue another.
    auto weakSelf = weakAs<ZRMDialog>();
    m_retries.push_back(vyra::Timer::scheduled(kFlightRetryInterval, false, [weakSelf, operation, options](auto&) {
        if (auto self = weakSelf.lock())
            ((*self).*operation)(options);
    }));
    return true;
}

void ZRMDialog::showWithOptions(const Options& options)
{
    if (retryWhileOnFlight(&ZRMDialog::showWithOptions, options))
        return;
    if (!options.parent)
        return;
    // Raised before presenting: should viewDidAppear run inside the call, raising it afterwards
    // would leave it set for good.
    s_dialogOnFlight = true;
    options.parent->presentViewController(sharedAs<ZRMDialog>(), options.state);
    // A refused presentation never appears, so nothing would clear the flag and every later dialog would wait.
    if (!presentingViewController())
        s_dialogOnFlight = false;
}

void ZRMDialog::hideWithOptions(const Options& options)
{
    if (retryWhileOnFlight(&ZRMDialog::hideWithOptions, options))
        return;
    // Nothing presented: no dismissal would end and clear the flag.
    if (!options.parent || !options.parent->presentedViewController())
        return;
    // As in showing, the flag goes up before the call that may end in the callback clearing it.
    s_dialogOnFlight = true;
    options.parent->dismissViewController(options.state);
}

void ZRMDialog::showWithParentViewControllerAnimated(const std::shared_ptr<vyra::ViewController>& parent, bool animated)
{
    showWithOptions({ parent, animated });
}

void ZRMDialog::hideWithParentViewControllerAnimated(const std::shared_ptr<vyra::ViewController>& parent, bool animated)
{
    hideWithOptions({ parent, animated });
}

void ZRMDialog::loadView()
{
    // Up to the top of the screen, under the status bar.
    auto frame = vyra::Screen::mainScreen().applicationFrame();
    // Adds the top offset to the height so that the bottom edge stays put: an origin of 20 with
    // height 460 becomes 0 with height 480.
    frame.size.height += frame.origin.y;
    frame.origin.y = 0;
    auto root = std::make_shared<vyra::View>(frame);
    root->setBackgroundColor(vyra::Color::clear());
    root->setAutoresizesSubviews(true);
    if (auto name = backgroundImageName()) {
        auto background = std::make_shared<vyra::ImageView>(ZRMImageWithName(*name));
        background->setFrame(vyra::Rect(0, -20, 320, 480));
        root->addSubview(background);
    }
    setView(root);
}

void ZRMDialog::viewWillAppear(bool animated)
{
    if (auto application = vyra::Application::shared()) {
        // The old style must be read before it is replaced, as viewDidDisappear restores it from
        // here.
        m_savedStatusBarStyle = application->statusBarStyle();
        application->setStatusBarStyle(statusBarStyle());
    }
    vyra::ViewController::viewWillAppear(animated);
}

void ZRMDialog::viewDidAppear(bool animated)
{
    vyra::ViewController::viewDidAppear(animated);
    // The presentation has finished, so a waiting show or hide can go ahead at its next retry.
    s_dialogOnFlight = false;
}

void ZRMDialog::viewWillDisappear(bool animated)
{
    vyra::ViewController::viewWillDisappear(animated);
}

void ZRMDialog::viewDidDisappear(bool animated)
{
    vyra::ViewController::viewDidDisappear(animated);
    if (auto application = vyra::Application::shared())
        application->setStatusBarStyle(m_savedStatusBarStyle);
    s_dialogOnFlight = false;
}
