/*
 * Takes alerts from presentation to dismissal and checks what the caller is told, and when. The
 * first test presents an alert controller directly; the second shows an alert view, which reports
 * its buttons to a delegate as indexes. Showing and dismissing take time on the task environment,
 * so the driver has to settle after each step before the outcome can be read.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(UIAlerts, ActionsRunTheirHandlerAfterDismissalAndOnlyOneCancelIsAllowed)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    std::vector<std::string> chosen;
    auto alert = AlertController::create("Title", "Body");
    alert->addAction(
        AlertAction::create("Later", AlertActionStyle::Default, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    alert->addAction(AlertAction::create(
        "Remove", AlertActionStyle::Destructive, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    EXPECT_TRUE(alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel)));
    // A second cancel-style action is refused with false and not added, which is why Close is
    // absent from the screen text below.
    EXPECT_FALSE(alert->addAction(AlertAction::create("Close", AlertActionStyle::Cancel)));
    root->presentViewController(alert, true);
    vyra::testing::UIDriver driver(window, &env);
    driver.settle();
    EXPECT_EQ(driver.screenText(),
        "Alert \"Title\" message \"Body\"\n"
        "  Action \"Later\"\n"
        "  Action \"Remove\" (destructive)\n"
        "  Action \"Cancel\" (cancel)\n");
    // Choosing an action only starts the dismissal; its handler runs during the settle that
    // follows.
    ASSERT_TRUE(driver.chooseAlertAction("Remove").ok());
    EXPECT_TRUE(chosen.empty()); // still dismissing
    driver.settle();
    EXPECT_EQ(chosen, (std::vector<std::string> { "Remove" }));
    EXPECT_EQ(driver.currentAlert(), nullptr);
    EXPECT_EQ(driver.screenText(), "");
}

namespace {

// Writes the three kinds of delegate call into one list, so a test can check their order relative
// to each other as well as their indexes.
class AlertViewRecorder : public AlertViewDelegate {
public:
    std::vector<std::string> events;
    void alertViewClickedButtonAtIndex(AlertView&, long i) override
    {
        events.push_back("clicked " + std::to_string(i));
    }
    void alertViewWillDismissWithButtonIndex(AlertView&, long i) override
    {
        events.push_back("will " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long i) override
    {
        events.push_back("did " + std::to_string(i));
    }
};

class TestApp : public Application {
public:
    std::string className() const override { return "TestApp"; }
};

}

TEST(UIAlerts, LegacyAlertViewReportsButtonIndexesThroughAnAlertController)
{
    vyra::testing::TaskEnvironment env;
    // The factory must be registered before the launch, which names the application class only by
    // this string.
    ClassRegistry::shared().registerClass("TestApp", [] { return std::make_shared<TestApp>(); });
    auto app = Application::launch("TestApp", "");
    ASSERT_TRUE(app);
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    auto recorder = std::make_shared<AlertViewRecorder>();
    auto alert
        = std::make_shared<AlertView>("Trouble", "Try again", recorder, "Reset", std::vector<std::string> { "Wait" });
    // The cancel title takes index 0 and the other titles follow from 1, so choosing Wait is
    // reported as 1 below.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    alert->show();
    vyra::testing::UIDriver driver(&env);
    driver.settle();
    EXPECT_NE(driver.screenText().find("Alert \"Trouble\""), std::string::npos);
    ASSERT_TRUE(driver.chooseAlertAction("Wait").ok());
    driver.settle();
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "clicked 1", "will 1", "did 1" }));

    // Dismissed by the program with no button: no click is reported.
    recorder->events.clear();
    // The same alert object is shown a second time after its dismissal. Clearing the events first
    // keeps the earlier round out of the comparison.
    alert->show();
    driver.settle();
    // The index -1 matches no button and reaches the will and did calls unchanged.
    alert->dismissWithClickedButtonIndex(-1, true);
    driver.settle();
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "will -1", "did -1" }));
    EXPECT_EQ(driver.currentAlert(), nullptr);
    // The launched application is shared state, so it is dropped before another test launches its
    // own.
    Application::resetShared();
}
