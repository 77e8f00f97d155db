// The feedback app's drafts mailbox of one project, from the app's storyboard in a phone's window:
// - Open/N: the list's reload, the window's layout and its drawing, with N stored drafts (10 and 5,000); the
//   5,000 list may take at most 3 times as long as the 10 one.
// - ScrollScreen/N: one screen further down (layout and drawing), starting anywhere in the list; 5,000 drafts
//   at most 1.5 times a 30-draft list (the shortest that scrolls a full screen).
// - The same after a data change reloaded the list (Reloaded variants).
// Ratios are read from the medians of the repetitions (--benchmark_repetitions, aggregates reported).
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/mailbox/PLXInboxItemsViewController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A store with one project and that many drafts, and the drafts list in a key window.
class DraftsList {
public:
    explicit DraftsList(int64_t drafts)
    {
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
        vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
        PLXSharedConstants::resetCachedValues();
        PLXData::resetSharedInstance();
        auto context = PLXData::sharedInstance()->mainQueueContext();
        auto project = PLXManagedFeedbackObject::importFromJSONObjectIntoContext("Project",
            vyra::Value(vyra::Dictionary { { "id", vyra::Value(int64_t(1)) }, { "project_name", vyra::Value("P") },
                { "status", vyra::Value("Active") } }),
            *context);
        m_project = std::dynamic_pointer_cast<PLXProject>(*project);
        for (int64_t id = 1; id <= drafts; ++id) {
            auto response = std::dynamic_pointer_cast<PLXFormResponse>(
                *PLXManagedFeedbackObject::importFromJSONObjectIntoContext("FormResponse",
                    vyra::Value(vyra::Dictionary { { "id", vyra::Value(id) },
                        { "title", vyra::Value("Draft " + std::to_string(id)) },
                        { "created_at", vyra::Value("2026-12-01T12:00:00Z") } }),
                    *context));
            response->setObjectForKey(m_project, "project");
            response->setValueForKey(vyra::Value(int64_t(0)), "localSubmissionStage");
            response->setValueForKey(vyra::Value(false), "completed");
        }
        (void)context->save();
        m_environment.runUntilIdle();
        auto bundle = vyra::ResourceBundle::mainBundle();
        m_storyboard = *vyra::Storyboard::load(std::filesystem::path(PLEXA_RESOURCE_DIR) / "Main.storyboard",
            [bundle](const std::string& key, const std::string& table) {
                return bundle->localizedStringForKey(key, key, table);
            });
        m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
        m_window->makeKeyAndVisible();
    }
    ~DraftsList()
    {
        m_window.reset();
        m_list.reset();
        m_environment.runUntilIdle();
        PLXData::resetSharedInstance();
    }
    // A new list in the window: reloaded, laid out and drawn.
    void open()
    {
        m_list = std::dynamic_pointer_cast<PLXInboxItemsViewController>(
            *m_storyboard->instantiateViewControllerWithIdentifier("PLXInboxItems"));
        m_list->setInbox(std::make_shared<PLXDraftsInbox>());
        m_list->setProject(m_project);
        auto navigation = std::make_shared<vyra::NavigationController>();
        navigation->setViewControllers({ m_list }, false);
        m_window->setRootViewController(navigation);
        draw();
    }
    // What a data change does to the list shown.
    void reloadAfterDataChange()
    {
        PLXData::sharedInstance()->notificationCenter().post(PLXLocalDataDidChangeNotification);
        m_environment.runUntilIdle();
        draw();
    }
    // One screen further, back to the top when the end is near.
    void scrollOneScreen()
    {
        auto table = m_list->tableView();
        double screen = table->bounds().height();
        double next = table->contentOffset().y + screen;
        if (next + screen > table->contentSize().height)
            next = 0;
        table->setContentOffset({ 0, next });
        draw();
    }
    void moveTo(double fraction)
    {
        auto table = m_list->tableView();
        double room = std::max(0.0, table->contentSize().height - 2 * table->bounds().height());
        table->setContentOffset({ 0, room * fraction });
        draw();
    }

private:
    void draw()
    {
        m_window->layoutIfNeeded();
        benchmark::DoNotOptimize(vyra::ViewRenderer::renderImage(*m_window, 1));
    }

    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    std::shared_ptr<PLXProject> m_project;
    std::shared_ptr<vyra::Storyboard> m_storyboard;
    std::shared_ptr<vyra::Window> m_window;
    std::shared_ptr<PLXInboxItemsViewController> m_list;
};

void BM_Open(benchmark::State& state)
{
    DraftsList list(state.range(0));
    for (auto _ : state)
        list.open();
}

void BM_OpenReloaded(benchmark::State& state)
{
    DraftsList list(state.range(0));
    list.open();
    for (auto _ : state)
        list.reloadAfterDataChange();
}

void BM_ScrollScreen(benchmark::State& state)
{
    DraftsList list(state.range(0));
    list.open();
    list.moveTo(0.5);
    for (auto _ : state)
        list.scrollOneScreen();
}

void BM_ScrollScreenReloaded(benchmark::State& state)
{
    DraftsList list(state.range(0));
    list.open();
    list.reloadAfterDataChange();
    list.moveTo(0.5);
    for (auto _ : state)
        list.scrollOneScreen();
}

}

BENCHMARK(BM_Open)->Arg(10)->Arg(5000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenReloaded)
    ->Arg(10)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollScreen)
    ->Arg(30)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollScreenReloaded)
    ->Arg(30)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
