#pragma once

#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFUtilities.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A fresh root with the library's log at the given level (errors and more by default), its caches unset and
// the system log's recent lines cleared.
class SigninTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZRFLogSettingsResetForTesting();
        ZRFSetHomedirAccess(true);
        ZRFDeployment::reset();
        vyra::SystemConsoleLog::setMinimumLevel(vyra::LogLevel::Debug);
        vyra::SystemConsoleLog::clearRecentLines();
    }
    void TearDown() override
    {
        ZRFLogSettingsResetForTesting();
        ZRFSetHomedirAccess(true);
        ZRFDeployment::reset();
    }

    static std::shared_ptr<vyra::PrefsDomainStore> libraryDomain()
    {
        return vyra::PrefsDomainStore::forDomain(kZRFLogPreferencesAppID);
    }
    static void storeLibraryValue(const char* key, const vyra::Value& value)
    {
        ASSERT_TRUE(libraryDomain()->setObjectForKey(value, key).ok());
    }
    // The library's lines in the system log since the start of the test.
    static std::vector<std::string> logLines() { return vyra::SystemConsoleLog::recentLines(); }
    static bool logged(const std::string& text)
    {
        auto lines = logLines();
        return std::any_of(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    vyra::testing::ScopedRoot m_root;
};
