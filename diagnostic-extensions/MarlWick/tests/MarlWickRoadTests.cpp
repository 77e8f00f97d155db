// From a hung app to its report in a feedback submission, as a user gets there from a shell: the daemon started
// by `./run brindlowd --root R` (the launcher, which installs the extensions and the crash-report support
// library on R with every bundle), the test app hung beside it, and the feedback core's attachment collector
// asking the real extension host for the stack-snapshot extension.
#include "brindlowd/tests/WatchedTestApp.h"
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/system/CrashLogSupport.h"
#include "platform/system/DiagnosticExtensionHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace fs = std::filesystem;
using vyra::ContainerPaths;

namespace {

constexpr const char* kMarlWick = "com.quelm.Sundrex.MarlWick";

class MarlWickRoad : public FeedbackStoreTest {
protected:
    ~MarlWickRoad() override { vyra::DiagnosticExtensionHost::shared().reset(); }

    // The daemon's preferences: on, at log level 1, hangs ending in reports.
    static bool enableTheDaemonWithReports()
    {
        return vyra::PrefsDomainStore::forDomain("com.quelm.da")
            ->setObjectsForKeys({ { "BrindLowEnabled", Value(true) }, { "BrindLowLogLevel", Value(1) },
                { "BrindLowTakeMarlwicks", Value(true) } })
            .ok();
    }

    std::shared_ptr<PLXFileRequirement> requirement()
    {
        vyra::Dictionary body { { "id", 1 }, { "description", "Hang reports" }, { "regex", "stacks.*" },
            { "vyra_plx_plugin", std::string(kMarlWick) } };
        auto object
            = PLXManagedFeedbackObject::importFromJSONObjectIntoContext("FileRequirement", Value(body), *m_context);
        EXPECT_TRUE(object);
        return object ? std::dynamic_pointer_cast<PLXFileRequirement>(*object) : nullptr;
    }

    // A new collector's requirement row gathered from the stack-snapshot extension: the files it got by name.
    std::map<std::string, fs::path> gather()
    {
        auto collector = PLXAttachmentCollector::createWithRequirements({ requirement() });
        EXPECT_EQ(collector->attachments().size(), 2u) << "the requirement's row and the button row";
        auto row = collector->attachments().front();
        bool completed = false;
        collector->gatherFilesForAttachmentAnswersWithCompletion(row, {}, [&] { completed = true; });
        m_environment.runUntilIdle();
        EXPECT_TRUE(completed);
        EXPECT_EQ(row->gatherState(), PLXGatherStateGathered);
        if (!row->fileURL())
            return {};
        EXPECT_EQ(row->fileURL()->parent_path(), *collector->submissionDir());
        return filesIn(*row->fileURL());
    }

    // The regular files under `path` (itself when it is one) by name.
    static std::map<std::string, fs::path> filesIn(const fs::path& path)
    {
        std::map<std::string, fs::path> files;
        if (fs::is_regular_file(fs::symlink_status(path)))
            files[path.filename().string()] = path;
        else if (fs::is_directory(fs::symlink_status(path)))
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files[entry.path().filename().string()] = entry.path();
        return files;
    }
};

}

TEST_F(MarlWickRoad, AHungAppsReportReachesTheSubmissionFolderUnchanged)
{
    ASSERT_TRUE(enableTheDaemonWithReports());
    std::string rootPath = m_root.path().string();
    WatchedTestApp started;
    ASSERT_TRUE(startWatchedTestApp(rootPath, started));
    auto& daemon = *started.daemon;
    auto& app = *started.app;

    app.signal(SIGUSR1);
    ASSERT_TRUE(daemon.waitForError("checkForHangs: Run loop hang: BrindlowTestApp(" + started.pid + ")"))
        << daemon.errorText();
    // Reports are written in order, each atomically: once the second is named the first is there whole.
    ASSERT_TRUE(daemon.waitForError("-1.ips")) << daemon.errorText();
    std::string name;
    std::error_code error;
    fs::path systemFolder = ContainerPaths::resolve(vyra::CrashLogSupport::kSystemCrashLogFolder);
    for (const auto& entry : fs::directory_iterator(systemFolder, error)) {
        std::string candidate = entry.path().filename().string();
        if (candidate.rfind("stacks+BrindlowTestApp-hang-", 0) == 0 && candidate.ends_with("-0.ips"))
            name = candidate;
    }
    ASSERT_FALSE(name.empty()) << daemon.errorText();
    auto written = vyra::FileUtilities::readTextFile(systemFolder / name);
    ASSERT_TRUE(written.ok());
    app.signal(SIGKILL);
    (void)app.end();

    auto files = gather();
    ASSERT_TRUE(files.count(name)) << daemon.errorText();
    auto copied = vyra::FileUtilities::readTextFile(files[name]);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, *written);
    EXPECT_NE(copied->find("Reason:              BrindLow runloop timeout: +BrindlowTestApp "), std::string::npos);
    // The extension left the report where the user's reports are, moved there with its name.
    EXPECT_TRUE(fs::exists(ContainerPaths::resolve(vyra::CrashLogSupport::kUserCrashLogFolder) / name));

    daemon.signal(SIGTERM);
    (void)daemon.end();

    // Half an hour on, nothing is recent: the support library the launcher installed writes two fresh reports of
    // this machine, and those are what the submission gets.
    for (const char* folder :
        { vyra::CrashLogSupport::kSystemCrashLogFolder, vyra::CrashLogSupport::kUserCrashLogFolder })
        for (const auto& entry : fs::directory_iterator(ContainerPaths::resolve(folder)))
            fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::minutes(31));
    auto fresh = gather();
    ASSERT_EQ(fresh.size(), 2u);
    for (const auto& [freshName, path] : fresh) {
        EXPECT_EQ(freshName.rfind("stacks-", 0), 0u) << freshName;
        auto text = vyra::FileUtilities::readTextFile(path);
        ASSERT_TRUE(text.ok());
        EXPECT_NE(text->find("Reason:              Skivra Compose taking marlwick\n"), std::string::npos);
        EXPECT_NE(text->find("Exception Code:      0xfeed3333\n"), std::string::npos);
    }
}
