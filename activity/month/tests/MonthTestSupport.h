#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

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
