/*
 * Gives the day view tests a known process-wide state, namely strings, locale and time zone, and
 * undoes it after each test. Derived fixtures call this SetUp first and then add their own
 * settings.
 */
#pragma once

#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

// The app's strings, en_US in UTC on the manual clock; everything put back afterwards.
class DayTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(FITNESS_RESOURCE_DIR));
        vyra::LocaleServices::setCurrentLocaleIdentifier("en_US");
        vyra::TimeZone::setDeviceZoneName("UTC");
    }
    void TearDown() override
    {
        // Pending work runs out while the strings, locale and zone are still in place.
        m_env.runUntilIdle();
        vyra::ResourceBundle::setMainBundle(nullptr);
        vyra::LocaleServices::resetToDefaults();
        vyra::TimeZone::setDeviceZoneName("");
        // SetUp doesn't choose a model, so a test that changed it would otherwise affect the next
        // one.
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Medium);
    }
    // What a label shows, styled or plain.
    static std::string shown(const vyra::Label& label)
    {
        return label.attributedText() ? label.attributedText()->string() : label.text();
    }
    static vyra::Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
    {
        // Built in GMT whatever the device zone is, so a date means the same instant after a test
        // switches zones.
        vyra::DateComponents c;
        c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = minute, c.second = second;
        return vyra::Calendar(vyra::CalendarIdentifier::Gregorian, vyra::TimeZone::gmt()).dateFromComponents(c);
    }

    vyra::testing::TaskEnvironment m_env;
};
