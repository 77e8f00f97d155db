/*
 * Sets up a fitness history stack with a fixed clock, a small screen and a health store in a
 * temporary directory, and tears it down again. A test calls showHistory() to build model,
 * navigation controller, pager and window, then acts, and calls settle() to let store, caches and
 * main queue catch up before it checks anything. Weeks announced by the cache collect in
 * m_requested, which takeRequested() empties between steps.
 */
#pragma once

#include "activity/app/FitnessModel.h"
#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/day/ActivityDayViewController.h"
#include "activity/day/DayPagingViewController.h"
#include "activity/day/tests/DayTestFixture.h"
#include "activity/navigation/FitnessNavigationController.h"
#include "activity/navigation/PaletteViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <stdlib.h>

// The history stack on a 320-point phone at 10:30 on Tuesday 2026-03-10 (UTC), with a store of its own
// and every week the palette requests from the week cache recorded.
class PaletteTestFixture : public DayTestFixture {
protected:
    void SetUp() override
    {
        DayTestFixture::SetUp();
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Small);
        vyra::Clock::setManualWallDate(utc(2026, 3, 10, 10, 30));
        // mkdtemp replaces the six X's in place, so the path is built in a string that can be
        // written to and is read back afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "fitness-palette-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_root = pattern;
        // Kept so that TearDown can restore it; the root is process-wide and would otherwise leak
        // into later tests.
        m_previousRoot = vyra::ContainerPaths::root();
        vyra::ContainerPaths::setRoot(m_root);
        m_store = vyra::HealthRecordStore::create();
        FitnessDayViewCache::setHealthStore(m_store);
        FitnessThreeRingCache::setHealthStore(m_store);
        // The callback captures this, so the token must be removed before the fixture goes away.
        // An entry whose start is not a date is skipped.
        m_weeksPosted = vyra::EventCenter::defaultCenter().observe(
            kFitnessActivityCacheUpdatedNotification, [this](const vyra::Notification& note) {
                if (auto* start = note.userInfo.at("startDate").ifDate())
                    m_requested.push_back(day(*start));
            });
    }
    // The order matters: the interface goes first, pending work then drains while the store still
    // exists, and the observer, store and shared engine follow. The directory is deleted last,
    // once the root points elsewhere.
    void TearDown() override
    {
        m_window = nullptr;
        m_nav = nullptr;
        m_pager = nullptr;
        settle();
        m_weeksPosted->remove();
        m_store = nullptr;
        vyra::HealthRecordStore::resetSharedEngine();
        vyra::ContainerPaths::setRoot(m_previousRoot);
        std::filesystem::remove_all(m_root);
        DayTestFixture::TearDown();
    }
    // The stack [pager] shown in a window, the bar translucent as the app has it.
    void showHistory()
    {
        m_model = FitnessModel::create();
        m_nav = FitnessNavigationController::createWithModel(m_model);
        m_nav->navigationBar()->setTranslucent(true);
        m_pager = DayPagingViewController::createWithModel(m_model);
        m_nav->setViewControllers({ m_pager }, false);
        m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        settle();
    }
    // Store answers, cache answers and the main queue, until quiet.
    void settle(double seconds = 0)
    {
        // One round is not enough, because an answer handled on the main queue can ask the store
        // or the cache again. The count is fixed at four, so a longer chain of requests needs
        // another settle().
        for (int i = 0; i < 4; ++i) {
            if (m_store)
                m_store->waitUntilIdle();
            FitnessThreeRingCache::waitForCacheQueue();
            m_env.runUntilIdle();
        }
        // Work due now is drained before the clock moves, and the inner call, with 0 seconds,
        // drains what the advance set off. It recurses just once.
        if (seconds > 0) {
            m_env.advance(seconds);
            settle();
        }
        if (m_window)
            m_window->layoutIfNeeded();
    }
    // Keeps the first ten characters, the date part: "2026-03-10T10:30:00Z" becomes "2026-03-10".
    static std::string day(vyra::Date date) { return date.iso8601().substr(0, 10); }
    std::vector<std::string> weeks() const
    {
        std::vector<std::string> out;
        for (auto date : m_nav->paletteVC()->paletteScrollVC()->weekStartingDates())
            out.push_back(day(date));
        return out;
    }
    // Hands over the weeks seen so far and starts afresh. The clear is needed because a moved-from
    // vector has no guaranteed content.
    std::vector<std::string> takeRequested()
    {
        auto out = std::move(m_requested);
        m_requested.clear();
        return out;
    }

    std::filesystem::path m_root;
    std::filesystem::path m_previousRoot;
    vyra::HealthRecordStorePtr m_store;
    std::shared_ptr<FitnessModel> m_model;
    std::shared_ptr<FitnessNavigationController> m_nav;
    std::shared_ptr<DayPagingViewController> m_pager;
    std::shared_ptr<vyra::Window> m_window;
    vyra::EventCenter::TokenPtr m_weeksPosted;
    std::vector<std::string> m_requested;
};
