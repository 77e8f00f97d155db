#pragma once

#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <memory>

// Instants of the month tests, which run with the device zone set to UTC.
inline vyra::Date utcDate(int year, int month, int day, int hour = 0, int minute = 0)
{
    vyra::DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = minute;
    return vyra::Calendar(vyra::CalendarIdentifier::Gregorian, vyra::TimeZone::gmt()).dateFromComponents(c);
}

// The calendar screens on the large phone in en_US and UTC, the app's strings loaded, on Wednesday
// 18 March 2026 at noon.
class MonthScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::LocaleServices::setCurrentLocaleIdentifier("en_US");
        vyra::TimeZone::setDeviceZoneName("UTC");
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Large);
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(FITNESS_RESOURCE_DIR));
        vyra::Clock::setManualWallDate(utcDate(2026, 3, 18, 12));
    }
    void TearDown() override
    {
        m_env.runUntilIdle();
        vyra::ResourceBundle::setMainBundle(nullptr);
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Medium);
        vyra::LocaleServices::resetToDefaults();
        vyra::TimeZone::setDeviceZoneName("");
    }

    vyra::testing::TaskEnvironment m_env;
};

// With a fresh health store of its own behind both caches (fitness weeks start on Mondays). The week cache is
// bypassed so that weeks another test's store held stay out.
class MonthStoreTest : public MonthScreenTest {
protected:
    void SetUp() override
    {
        MonthScreenTest::SetUp();
        m_root = std::make_unique<vyra::testing::ScopedRoot>();
        m_store = vyra::HealthRecordStore::create();
        FitnessDayViewCache::setHealthStore(m_store);
        FitnessThreeRingCache::setHealthStore(m_store);
        FitnessThreeRingCache::setScriptedRunInProgress(true);
    }
    void TearDown() override
    {
        settle();
        FitnessThreeRingCache::setScriptedRunInProgress(false);
        m_store = nullptr;
        vyra::HealthRecordStore::resetSharedEngine();
        m_root.reset();
        MonthScreenTest::TearDown();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            m_store->waitUntilIdle();
            FitnessThreeRingCache::waitForCacheQueue();
            m_env.runUntilIdle();
        }
    }

    std::unique_ptr<vyra::testing::ScopedRoot> m_root;
    vyra::HealthRecordStorePtr m_store;
};
