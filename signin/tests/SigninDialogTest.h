/*
 * Gives dialog tests a running application and a recorder that stands in for the sign-in engine. A
 * test shows a dialog over the root view controller, acts on it, lets the task environment run and
 * then compares the recorder's events with the calls it expects. The locale, screen model, dialog
 * flag and application are state of the whole process, so SetUp puts them in a known state and
 * TearDown clears them for the next test. Derived fixtures that override either method must call
 * it here too.
 */
#pragma once

#include "SigninTestSupport.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMDialog.h"
#include "signin/Mobile/Common/Sources/ZRMRequest.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogDelegate.h"

#include <memory>
#include <string>
#include <vector>

// The engine's side of a dialog: every call recorded in order, the password kept apart.
class RecordingDialogEngine : public ZRMSignInDialogDelegate {
public:
    // The nth "signIn" event belongs to the nth password, as long as neither list has been
    // cleared.
    void onSignInWithPassword(ZRMSignInDialog&, const std::string& password) override
    {
        events.push_back("signIn");
        passwords.push_back(password);
    }
    void onSignInCancel(ZRMSignInDialog&) override { events.push_back("cancel"); }
    void onOmbrid(ZRMSignInDialog&) override { events.push_back("ombrid"); }
    void signInDialogWillBecomeEnabled() override { events.push_back("willEnable"); }
    void signInDialogDidBecomeEnabled() override { events.push_back("didEnable"); }
    void signInDialogWillBecomeDisabled() override { events.push_back("willDisable"); }
    void signInDialogDidBecomeDisabled() override { events.push_back("didDisable"); }

    // Hands out the events since the last call and empties the list, so a test can check one step
    // at a time. The passwords are kept and go on growing.
    std::vector<std::string> take()
    {
        auto out = events;
        events.clear();
        return out;
    }

    std::vector<std::string> events;
    std::vector<std::string> passwords;
};

// A running application with a phone-sized key window whose root screen hosts the dialogs, on the manual clock,
// with the built-in English texts and the newer look unless a test picks the older one.
class SigninDialogTest : public SigninTest {
protected:
    // Foundation versions of the two looks.
    static constexpr double kModernFoundation = 1000;
    static constexpr double kLegacyFoundation = 993;

    // The base fixture comes first, and the locale, version and screen are set before the launch,
    // so that the application and its window start under them.
    void SetUp() override
    {
        SigninTest::SetUp();
        ZRMBaseLocale::resetSharedInstanceForTesting();
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::vector<std::string> { "en" });
        ASSERT_TRUE(vyra::DeviceInfo::setFoundationVersionNumber(kModernFoundation).ok());
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Small);
        // The flag is static: left set by an earlier test, it would still be set when this one
        // shows its first dialog.
        ZRMDialog::setDialogOnFlight(false);
        m_application = vyra::Application::launch("Application", "");
        ASSERT_TRUE(m_application);
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        // Tasks queued by the launch and by showing the window run now, so they don't mix with the
        // test's own steps.
        m_environment.runUntilIdle();
    }
    void TearDown() override
    {
        // Queued tasks run while the application still exists; after the reset they would find it
        // gone.
        m_environment.runUntilIdle();
        ZRMDialog::setDialogOnFlight(false);
        vyra::Application::resetShared();
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Medium);
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::nullopt);
        ZRMBaseLocale::resetSharedInstanceForTesting();
        SigninTest::TearDown();
    }

    // Without a user the request carries no name, as for a dialog that must ask for it.
    static std::shared_ptr<ZRMExternalAuthenticationRequest> request(std::optional<std::string> user = std::nullopt)
    {
        auto made = ZRMRequest::externalAuthenticationRequest();
        made->setRealm(std::string("PRODUCTION.TAVRIN"));
        made->setUserName(std::move(user));
        made->setAppID(4711);
        made->setAppIDKey(std::string("feedback-key"));
        return made;
    }

    // Declared first and so destroyed last: the window, controllers and recorder go while the
    // environment is still there.
    vyra::testing::TaskEnvironment m_environment;
    std::shared_ptr<vyra::Application> m_application;
    // The window is made before SetUp chooses the screen model, so its size is written out here
    // and not taken from the screen.
    std::shared_ptr<vyra::Window> m_window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 320, 568));
    std::shared_ptr<vyra::ViewController> m_root = std::make_shared<vyra::ViewController>();
    std::shared_ptr<RecordingDialogEngine> m_engine = std::make_shared<RecordingDialogEngine>();
};
