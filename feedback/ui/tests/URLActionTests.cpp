/*
 * Checks how links of the app's own scheme are validated, taken apart and built, and how a bundle
 * identifier is turned into a mapping text. The link tests are tables and direct calls on static
 * methods, with no state between them. The mapping tests read a JSON file from the main bundle,
 * which is process-wide, so their fixture swaps that bundle and puts it back afterwards.
 */
#include "feedback/ui/PLXURLAction.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/ResourceBundle.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// What one link must give. entityID is nullopt when the host names no known entity, and 0 when the
// entity is known but no usable number was found.
struct LinkCase {
    const char* name;
    const char* url;
    bool valid;
    const char* action;
    const char* entityName;
    std::optional<int64_t> entityID;
};

TEST(URLActionTest, LinksAreCheckedAndNamed)
{
    // The host selects the entity and the parameter to read: projectID for new, id for the two
    // survey hosts. The 20-digit number is clamped to 9223372036854775807 and refused, while that
    // same number written out in a continueSurvey link is accepted. A wrong scheme makes a link
    // invalid but its parts are still read, as in the row that gives Project 12.
    const LinkCase cases[] = {
        { "project with bundle", "quelmfeedback://new?projectID=12&bundleID=B", true, "new", "Project", 12 },
        { "survey form", "quelmfeedback://newSurvey?id=3", true, "newSurvey", "BugForm", 3 },
        { "survey response", "quelmfeedback://continueSurvey?id=8", true, "continueSurvey", "FormResponse", 8 },
        { "bid is not id", "quelmfeedback://newSurvey?bid=3", false, "newSurvey", "BugForm", 0 },
        { "projectID not a number", "quelmfeedback://new?projectID=x", false, "new", "Project", 0 },
        { "empty projectID", "quelmfeedback://new?projectID=", false, "new", "Project", 0 },
        { "zero", "quelmfeedback://newSurvey?id=0", false, "newSurvey", "BugForm", 0 },
        { "negative", "quelmfeedback://newSurvey?id=-4", false, "newSurvey", "BugForm", -4 },
        { "20 digits", "quelmfeedback://new?projectID=12345678901234567890", false, "new", "Project",
            9223372036854775807 },
        { "largest 64-bit", "quelmfeedback://continueSurvey?id=9223372036854775807", true, "continueSurvey",
            "FormResponse", 9223372036854775807 },
        { "percent escape left as is", "quelmfeedback://new?projectID=%31", false, "new", "Project", 0 },
        { "no query", "quelmfeedback://continueSurvey", false, "continueSurvey", "FormResponse", 0 },
        { "another host's parameter", "quelmfeedback://new?id=5", false, "new", "Project", 0 },
        { "other scheme", "otherfeedback://new?projectID=12", false, "new", "Project", 12 },
        { "scheme is exact", "QuelmFeedback://new?projectID=12", false, "new", "Project", 12 },
        { "empty host", "quelmfeedback://?id=7", false, "", "", std::nullopt },
        { "unknown host", "quelmfeedback://other?id=7", false, "other", "", std::nullopt },
        { "no scheme", "new?projectID=1", false, "", "", std::nullopt },
        { "extra equals ignored", "quelmfeedback://newSurvey?a=1=2&id=7", true, "newSurvey", "BugForm", 7 },
        { "later key wins", "quelmfeedback://newSurvey?id=7&id=9", true, "newSurvey", "BugForm", 9 },
        { "fragment is not query", "quelmfeedback://newSurvey?id=7#x", true, "newSurvey", "BugForm", 7 },
        { "path before query", "quelmfeedback://new/path?projectID=4", true, "new", "Project", 4 },
    };
    for (auto& link : cases) {
        SCOPED_TRACE(link.name);
        EXPECT_EQ(PLXURLAction::validateURL(link.url), link.valid);
        // An action is built for invalid links too, so its existence says nothing about validity;
        // callers need validateURL() for that.
        auto action = PLXURLAction::actionWithURL(link.url);
        EXPECT_EQ(action->url(), link.url);
        EXPECT_EQ(action->action(), link.action);
        EXPECT_EQ(action->entityName(), link.entityName);
        EXPECT_EQ(action->entityID(), link.entityID);
    }
}

TEST(URLActionTest, NewKeepsProjectAndBundle)
{
    auto action = PLXURLAction::actionWithURL("quelmfeedback://new?projectID=12&bundleID=com.quelm.x");
    EXPECT_EQ(action->projectID(), 12);
    EXPECT_EQ(action->bundleID(), "com.quelm.x");
    // The bundle identifier is kept for new only. A survey link that carries one still gives an
    // empty text, and its id does not show up as a project.
    auto survey = PLXURLAction::actionWithURL("quelmfeedback://newSurvey?id=3&bundleID=com.quelm.x");
    EXPECT_EQ(survey->projectID(), 0);
    EXPECT_EQ(survey->bundleID(), "");
}

TEST(URLActionTest, QueryItems)
{
    using Items = std::map<std::string, std::string>;
    EXPECT_EQ(PLXURLAction::queryItemsForURL(""), Items());
    EXPECT_EQ(PLXURLAction::queryItemsForURL("quelmfeedback://new"), Items());
    // The query is split at each ampersand, and a piece counts only with exactly one equals sign.
    // So a=1=2 and b are dropped, while =c gives an empty key and d= an empty value.
    EXPECT_EQ(PLXURLAction::queryItemsForURL("quelmfeedback://new?a=1=2&id=7&b&=c&d="),
        (Items { { "id", "7" }, { "", "c" }, { "d", "" } }));
    // Percent escapes are not decoded, which is also why %31 is no number in the table above.
    EXPECT_EQ(PLXURLAction::queryItemsForURL("quelmfeedback://new?x=%20y"), (Items { { "x", "%20y" } }));
}

TEST(URLActionTest, URLStringForAction)
{
    // The reverse of reading a link, with the same choice of parameter name for each host. An
    // unknown or empty action gives an empty string.
    EXPECT_EQ(PLXURLAction::urlStringForAction("new", 12), "quelmfeedback://new?projectID=12");
    EXPECT_EQ(PLXURLAction::urlStringForAction("newSurvey", 3), "quelmfeedback://newSurvey?id=3");
    EXPECT_EQ(PLXURLAction::urlStringForAction("continueSurvey", 8), "quelmfeedback://continueSurvey?id=8");
    EXPECT_EQ(PLXURLAction::urlStringForAction("other", 8), "");
    EXPECT_EQ(PLXURLAction::urlStringForAction("", 8), "");
    EXPECT_TRUE(PLXURLAction::willOpenForApplication("com.other.app"));
}

TEST(URLActionTest, DescriptionNamesTheLink)
{
    auto action = PLXURLAction::actionWithURL("quelmfeedback://newSurvey?id=3");
    auto text = action->description();
    // rfind with position 0 can only match at the very start. The address after 0x differs from
    // run to run, so just the text around it is compared.
    EXPECT_EQ(text.rfind("[<PLXURLAction: 0x", 0), 0u) << text;
    EXPECT_NE(text.find("] URLAction: quelmfeedback://newSurvey?id=3"), std::string::npos) << text;
}

// Saves the main bundle before each test and restores it afterwards, whichever bundle the test has
// set.
class BundleMappingTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = vyra::ResourceBundle::mainBundle(); }
    void TearDown() override
    {
        vyra::ResourceBundle::setMainBundle(m_previous);
        // The path is set only by useBundleWithMapping(). A test that uses the app's own resource
        // folder leaves it empty, and nothing is deleted.
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    // Makes a bundle whose mapping file has the given contents and sets it as the main one. The
    // process number in the folder name keeps parallel runs apart. A second call in the same test
    // overwrites the file and sets a new bundle object for the same folder.
    void useBundleWithMapping(const std::string& contents)
    {
        m_folder = std::filesystem::temp_directory_path() / ("plexa-mapping-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(
            m_folder / "bundle-mapping.json", vyra::Data(contents.begin(), contents.end())));
        vyra::ResourceBundle::setMainBundle(std::make_shared<vyra::ResourceBundle>(m_folder));
    }
    std::shared_ptr<vyra::ResourceBundle> m_previous;
    std::filesystem::path m_folder;
};

TEST_F(BundleMappingTest, AppResourceMapsSystemApps)
{
    // Uses the mapping that belongs to the app's resources, found through a path fixed at build
    // time.
    vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
    EXPECT_EQ(PLXURLAction::mappingForBundleID("com.quelm.Fitness"), "dediz:activity");
    EXPECT_EQ(PLXURLAction::mappingForBundleID("com.quelm.unlisted"), "");
    EXPECT_EQ(PLXURLAction::mappingForBundleID(std::nullopt), "dediz:3rdpartyapps");
    EXPECT_EQ(PLXURLAction::mappingForBundleID("com.other.app"), "dediz:3rdpartyapps");
    // The prefix counts with its dot, so com.quelmx.app is treated as somebody else's app. An app
    // under the prefix but not in the file gives an empty text instead, and no identifier at all
    // gives the third-party answer.
    EXPECT_EQ(PLXURLAction::mappingForBundleID("com.quelmx.app"), "dediz:3rdpartyapps");
}

TEST_F(BundleMappingTest, UnreadableMappingGivesEmptyText)
{
    useBundleWithMapping("{ not json");
    EXPECT_EQ(PLXURLAction::mappingForBundleID("com.quelm.Fitness"), "");
    // The third-party answer does not depend on the file, so it is still given when the file
    // cannot be parsed.
    EXPECT_EQ(PLXURLAction::mappingForBundleID("com.other.app"), "dediz:3rdpartyapps");
    // This is valid JSON but a list, where the lookup needs an object with keys; the result is the
    // same empty text.
    useBundleWithMapping("[\"com.quelm.Fitness\"]");
    EXPECT_EQ(PLXURLAction::mappingForBundleID("com.quelm.Fitness"), "");
}

}
