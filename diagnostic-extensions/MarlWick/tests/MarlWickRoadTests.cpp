// From a hung app to its report in a feedback submission, as a user gets there from a shell: the daemon started
// by `./run brindlowd --root R` (the launcher, which installs the extensions and the crash-report support
// library on R with every bundle), the test app hung beside it, and the feedback core's attachment collector
// asking the real extension host for the stack-snapshot extension.
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/system/CrashLogSupport.h"
#include "platform/system/DiagnosticExtensionHost.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using vyra::ContainerPaths;
using vyra::testing::TestProcess;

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
    TestProcess daemon({ VYRA_PHONE, "run", "brindlowd", "--root", rootPath }, {});
    ASSERT_TRUE(daemon.waitForError("Waiting for new clients")) << daemon.errorText();
    TestProcess app({ VYRA_PHONE, "run", "BrindlowTestApp", "--root", rootPath }, {});
    ASSERT_TRUE(app.waitForOutput("BrindlowTestApp: checked in"));
    std::string pid = std::to_string(app.pid());
    ASSERT_TRUE(daemon.waitForError("Launch complete now watching runloop in slot 0 | " + pid + " / BrindlowTestApp"))
        << daemon.errorText();

    app.signal(SIGUSR1);
    ASSERT_TRUE(daemon.waitForError("checkForHangs: Run loop hang: BrindlowTestApp(" + pid + ")"))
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

    auto collector = PLXAttachmentCollector::createWithRequirements({ requirement() });
    ASSERT_EQ(collector->attachments().size(), 2u) << "the requirement's row and the button row";
    auto row = collector->attachments().front();
    bool completed = false;
    collector->gatherFilesForAttachmentAnswersWithCompletion(row, {}, [&] { completed = true; });
    m_environment.runUntilIdle();
    ASSERT_TRUE(completed);
    ASSERT_EQ(row->gatherState(), PLXGatherStateGathered);
    ASSERT_TRUE(row->fileURL());
    EXPECT_EQ(row->fileURL()->parent_path(), *collector->submissionDir());
    auto files = filesIn(*row->fileURL());
    ASSERT_TRUE(files.count(name)) << "gathered: " << row->fileURL()->string();
    auto copied = vyra::FileUtilities::readTextFile(files[name]);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, *written);
    EXPECT_NE(copied->find("Reason:              BrindLow runloop timeout: +BrindlowTestApp "), std::string::npos);
    // The extension left the report where the user's reports are, moved there with its name.
    EXPECT_TRUE(fs::exists(ContainerPaths::resolve("/var/user/Library/Logs/CrashLog") / name));

    daemon.signal(SIGTERM);
    (void)daemon.end();
}
