/*
 * Drives the script line that hands a URL to a launched app, with and without a named sending
 * program. The fixture launches the app, gives it a recording delegate, and passes lines to the
 * command runner; the test then compares the returned status with what reached the delegate. The
 * delegate goes on the launched object, so the launch has to come first, and the shared
 * application is dropped after each test.
 */
#include "platform/launcher/tests/LauncherFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

using namespace vyra;

namespace {

// Takes every URL and keeps what came with it.
class OpeningDelegate : public ApplicationDelegate {
public:
    bool applicationOpenURLOptions(Application&, const std::string& url, const Dictionary& options) override
    {
        urls.push_back(url);
        auto source = options.find(kApplicationLaunchOptionsSourceApplicationKey);
        // A missing sender is noted as a word of its own, so both lists grow together and an
        // absent key differs from an empty text.
        senders.push_back(source == options.end() ? "(none)" : source->second.toString());
        return true;
    }
    std::vector<std::string> urls;
    std::vector<std::string> senders;
};

class OpenURLCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = Application::launch("Application", "");
        ASSERT_TRUE(m_app);
        m_app->setDelegate(m_opener);
    }
    void TearDown() override { Application::resetShared(); }
    Status run(const std::string& text) { return m_runner.run(text); }

    // Declared before the driver and the runner, which are built on it and must be destroyed
    // first.
    vyra::testing::TaskEnvironment m_environment;
    vyra::testing::UIDriver m_driver { &m_environment };
    launcher::testing::CommandRunner m_runner { m_driver, m_environment };
    std::shared_ptr<Application> m_app;
    std::shared_ptr<OpeningDelegate> m_opener = std::make_shared<OpeningDelegate>();
};

}

TEST_F(OpenURLCommandTest, NamesTheOpeningProgramWhenTheLineDoes)
{
    struct Case {
        const char* line;
        bool ok;
        // Null marks a line that must be refused without reaching the delegate.
        const char* sender;
    };
    const Case cases[] = {
        { R"(open-url "app://a")", true, "(none)" },
        { R"(open-url "app://b" from com.quelm.x)", true, "com.quelm.x" },
        { R"(open-url "app://c" to com.quelm.x)", false, nullptr },
        { R"(open-url "app://d" from)", false, nullptr },
        { R"(open-url "no-scheme" from com.quelm.x)", false, nullptr },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        size_t before = m_opener->senders.size();
        EXPECT_EQ(run(c.line).ok(), c.ok);
        if (!c.sender) {
            EXPECT_EQ(m_opener->senders.size(), before);
            continue;
        }
        ASSERT_EQ(m_opener->senders.size(), before + 1);
        EXPECT_EQ(m_opener->senders.back(), c.sender);
    }
    // From the background the program comes to the front first.
    m_app->enterBackground();
    EXPECT_TRUE(run(R"(open-url "app://e" from com.quelm.y)").ok());
    EXPECT_EQ(m_app->applicationState(), Application::State::Active);
    EXPECT_EQ(m_opener->urls.back(), "app://e");
}
