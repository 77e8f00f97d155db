/*
 * Puts the process back into a known state around a test: the constructor records three
 * environment variables and resets the extension's path and initialization state, and the
 * destructor restores the variables and resets that state again. The static helpers then lay out
 * files at the paths ContainerPaths resolves: an app bundle, a saved state and crash reports.
 * Members outlive the destructor's body, so the scoped root and the task environment are still
 * there while it runs.
 */
#pragma once

// A device with the browser installed (or not), its saved state, its preference and crash reports, for the
// extension's tests; the extension's process-wide paths and environment are fresh for each test.
#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelDiagnosticExtension.h"
#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelPaths.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

class BrivelTest : public ::testing::Test {
protected:
    static constexpr const char* kContainer = "/var/containers/Data/Application/com.quelm.teshbrivel";

    BrivelTest()
    {
        // The value is copied into a string because a later setenv may invalidate the pointer
        // getenv returned. An unset variable is kept as nullopt, apart from one set to empty, so
        // that the destructor unsets it instead of leaving it defined.
        for (const char* name : { "HOME", "FIXED_USER_HOME", "TMPDIR" }) {
            const char* value = std::getenv(name);
            m_environment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        brivel::testing::resetPaths();
        brivel::testing::resetInitialization();
        EXPECT_TRUE(vyra::DeviceInfo::setHostName("phone.local").ok());
    }
    ~BrivelTest() override
    {
        for (const auto& [name, value] : m_environment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        brivel::testing::resetPaths();
        brivel::testing::resetInitialization();
    }

    static std::filesystem::path container() { return vyra::ContainerPaths::resolve(kContainer); }

    static void installBrowser()
    {
        // A failed ASSERT leaves just this helper, not the test that called it, which goes on
        // without the bundle.
        auto app = vyra::ContainerPaths::resolve("/var/apps/Brivel.app");
        ASSERT_TRUE(vyra::PropertyListCodec::writeFile(
            vyra::Value(vyra::Dictionary { { "BundleIdentifier", vyra::Value(kBrivelBundleIdentifier) } }),
            app / "Info.plist", vyra::PropertyListCodec::Format::Xml)
                        .ok());
    }

    static vyra::Value document(const char* url)
    {
        return vyra::Value(vyra::Dictionary { { BrivelStateDocumentURLKey, vyra::Value(url) } });
    }

    static void writeSavedState(const vyra::Value& state)
    {
        // Lands under container(), so a test that reads the state back has to resolve the same
        // root.
        ASSERT_TRUE(vyra::PropertyListCodec::writeFile(
            state, container() / "Library/Brivel/SuspendState.plist", vyra::PropertyListCodec::Format::Binary)
                        .ok());
    }

    static void writeCrashReport(const std::string& name)
    {
        ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(
            vyra::ContainerPaths::resolve("/var/user/Library/Logs/CrashLog") / name, "report")
                        .ok());
    }

    vyra::testing::TaskEnvironment m_tasks;
    vyra::testing::ScopedRoot m_root;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_environment;
};
