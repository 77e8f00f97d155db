// The messaging framework's strings: a language's own text, the fallback for a missing language or key, the
// current language, the framework's log and its white-space test.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/ChatLocalization.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace vyra;

namespace {

// Gives each test a fresh root with the framework copied into it and English as the preferred
// language.
class ChatLocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto installed = ContainerPaths::resolve(ChatLocalization::kFrameworkPath);
        // Only the parent is made here: the recursive copy creates the last folder itself, but not
        // the ones above it.
        std::filesystem::create_directories(installed.parent_path());
        std::filesystem::copy(VYRA_CHAT_FRAMEWORK_DIR, installed, std::filesystem::copy_options::recursive);
        LocaleServices::setPreferredLanguages({ "en" });
    }
    // The preferred languages are process-wide, so a test that switches to French would otherwise
    // affect the tests after it.
    void TearDown() override { LocaleServices::resetToDefaults(); }

    // As a member it is constructed before SetUp resolves the framework's path and destroyed after
    // TearDown, so the whole test sees the same root.
    vyra::testing::ScopedRoot root;
};

// Each row asks for a key in a language and gives the text expected. A missing folder and a
// missing key end the same way, with the caller's fallback.
TEST_F(ChatLocalizationTest, LanguageTextOrFallback)
{
    struct Case {
        const char* key;
        std::optional<std::string> language;
        const char* expected;
    };
    const Case cases[] = {
        { "DEFAULT_REPLY_0", "fr", "Salut" },
        { "DEFAULT_REPLY_0_FORMAL", "fr", "Bonjour" },
        { "DEFAULT_REPLY_0", "fr-CA", "Salut" }, // served by the closest folder
        { "DEFAULT_REPLY_0", "en", "Hello" },
        { "DEFAULT_REPLY_0", std::nullopt, "Hello" }, // the current language
        { "DEFAULT_REPLY_0", "ja", "fallback" }, // no such folder
        { "NO_SUCH_KEY", "fr", "fallback" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.key) + " in " + entry.language.value_or("(none)"));
        EXPECT_EQ(
            ChatLocalization::localizedString(entry.key, ChatLocalization::kRepliesTable, entry.language, "fallback"),
            entry.expected);
    }
}

// Unlike localizedString, this call takes neither a language nor a fallback, so a missing key can
// only show as an empty string.
TEST_F(ChatLocalizationTest, CurrentLanguageStringFollowsThePreferredLanguageAndIsEmptyWhenMissing)
{
    EXPECT_EQ(ChatLocalization::currentLanguageString("DEFAULT_REPLY_1_FORMAL", ChatLocalization::kRepliesTable),
        "What's up?");
    // Changed in the middle of the test: the same key must now give French, so the language has to
    // be looked up per call and not remembered from the first one.
    LocaleServices::setPreferredLanguages({ "fr-FR", "en" });
    EXPECT_EQ(ChatLocalization::currentLanguageString("DEFAULT_REPLY_1_FORMAL", ChatLocalization::kRepliesTable),
        "Comment allez-vous ?");
    EXPECT_EQ(ChatLocalization::currentLanguageString("NO_SUCH_KEY", ChatLocalization::kRepliesTable), "");
}

TEST_F(ChatLocalizationTest, EveryLanguageHasSixRepliesAndTheirFormalForms)
{
    auto bundle = ChatLocalization::frameworkBundle();
    ASSERT_TRUE(bundle);
    // Guards the loops below, which would pass without checking anything if the bundle listed no
    // languages.
    EXPECT_GE(bundle->localizations().size(), 2u);
    for (const auto& language : bundle->localizations()) {
        for (int slot = 0; slot < 6; ++slot) {
            // Slot 3, for example, needs both DEFAULT_REPLY_3 and DEFAULT_REPLY_3_FORMAL; two
            // languages make 2 * 6 * 2 = 24 lookups.
            for (const char* suffix : { "", "_FORMAL" }) {
                auto key = "DEFAULT_REPLY_" + std::to_string(slot) + suffix;
                SCOPED_TRACE(language + " " + key);
                EXPECT_TRUE(bundle->stringTables().lookup(key, ChatLocalization::kRepliesTable, language));
            }
        }
    }
}

// Uses no fixture, so nothing is copied into the root and the bundle cannot be found. Lookups must
// still answer: one with the caller's "x", the other with an empty string.
TEST(ChatLocalizationNoFramework, MissingFrameworkGivesTheFallback)
{
    vyra::testing::ScopedRoot root;
    EXPECT_FALSE(ChatLocalization::frameworkBundle());
    EXPECT_EQ(ChatLocalization::localizedString("DEFAULT_REPLY_0", ChatLocalization::kRepliesTable, "fr", "x"), "x");
    EXPECT_EQ(ChatLocalization::currentLanguageString("DEFAULT_REPLY_0", ChatLocalization::kRepliesTable), "");
}

TEST(ChatLocalizationLog, LinesCarryTheFrameworkSubsystem)
{
    vyra::testing::ScopedRoot root;
    // Drops lines left by earlier tests, so the one read back below can only come from this test.
    SystemConsoleLog::clearRecentLines();
    ChatLocalization::log(LogLevel::Notice, "Synced User Defaults");
    EXPECT_THAT(SystemConsoleLog::recentLines(1),
        ::testing::ElementsAre(::testing::HasSubstr("com.quelm.chat: Synced User Defaults")));
}

// Text is blank when no character in it is anything but white space, which makes the empty string
// blank and " a " not, whatever surrounds the letter.
TEST(ChatLocalizationWhitespace, BlankTextTable)
{
    struct Case {
        const char* text;
        bool blank;
    };
    const Case cases[] = {
        { "", true }, { " ", true }, { " \t\r\n", true },
        { "\xC2\xA0\xE2\x80\xA8\xE3\x80\x80", true }, // no-break space, line separator, ideographic space
        { " a ", false }, { "OK", false }, { "\xE2\x80\x8B", false }, // zero-width space is not white space
        { "\xFF ", false }, // broken UTF-8 is text
    };
    for (const auto& entry : cases) {
        // PrintToString escapes control characters and broken bytes, so a failing row can be read
        // in the test's output.
        SCOPED_TRACE(::testing::PrintToString(std::string(entry.text)));
        EXPECT_EQ(ChatLocalization::isWhitespaceOrNewlineOnly(entry.text), entry.blank);
    }
}

}
