#pragma once

#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A full-screen screen of the sign-in library, presented over a parent screen and dismissed again. Only one
// presentation or dismissal moves at a time in the whole process: one asked for while another is under way is
// retried every 0.1 s on the main run loop until that one has finished. While it is up the application shows
// the dialog's status-bar style; the one before comes back when it has gone. Main thread only.
//
//   dialog->showWithParentViewControllerAnimated(parent, true);
//   ...
//   dialog->hideWithParentViewControllerAnimated(parent, true);
class ZRMDialog : public vyra::ViewController {
public:
    // How long a presentation or dismissal waits for the one under way before asking again.
    static constexpr double kFlightRetryInterval = 0.1;

    // "parent" and "state" (animated or not) of a presentation or dismissal.
    struct Options {
        std::shared_ptr<vyra::ViewController> parent;
        bool state = false;
    };

    ZRMDialog() = default;
    ~ZRMDialog() override;
    std::string className() const override { return "ZRMDialog"; }

    // Sizes that depend on the device kind take the tablet value on a tablet and the phone value otherwise,
    // also on a device that does not tell its kind.
    static bool isTablet();

    static bool dialogOnFlight();
    static void setDialogOnFlight(bool onFlight);

    // The style to show while the dialog is up.
    virtual vyra::StatusBarStyle statusBarStyle() const { return vyra::StatusBarStyle::Default; }
    vyra::StatusBarStyle savedStatusBarStyle() const { return m_savedStatusBarStyle; }
    void setSavedStatusBarStyle(vyra::StatusBarStyle style) { m_savedStatusBarStyle = style; }
    // None in every dialog of the library.
    virtual std::optional<std::string> backgroundImageName() const { return std::nullopt; }

    void showWithOptions(const Options& options);
    void hideWithOptions(const Options& options);
    virtual void showWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated);
    virtual void hideWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated);
    virtual void disableControls(bool) { }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    virtual void applicationDidEnterBackground() { }
    virtual void applicationWillEnterForeground() { }
    virtual void applicationWillResignActive() { }
    virtual void applicationDidBecomeActive() { }

private:
    // Asks again after the retry interval; false when nothing is moving and the caller goes on now.
    bool retryWhileOnFlight(void (ZRMDialog::*operation)(const Options&), const Options& options);

    vyra::StatusBarStyle m_savedStatusBarStyle = vyra::StatusBarStyle::Default;
    std::vector<std::shared_ptr<vyra::Timer>> m_retries;
};
