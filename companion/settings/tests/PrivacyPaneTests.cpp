/*
 * Checks the privacy pane against a paired simulated watch. One test builds groups from a title
 * and a description and inspects the footer link they carry; the other looks at the end of the
 * loaded rows and follows the link by a tap. Both call open() first, since the fixture's pane is
 * empty until then, and the base fixture releases the pane again in its TearDown.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVPrivacyController.h"
#include "platform/system/InstalledAppDirectory.h"

using namespace vyra;

namespace {

class PrivacyPaneTest : public vyra::testing::PairedPaneTest<BRVPrivacyController> {
protected:
    void open()
    {
        pane = std::make_shared<BRVPrivacyController>();
        showPage(pane);
    }
};

TEST_F(PrivacyPaneTest, TheLinkCoversExactlyTheLinkText)
{
    const char* descriptions[] = { "Shared with the phone.", "", "Réglages partagés avec le téléphone — 共有" };
    open();
    std::string link = pane->localizedString("PRIVACY_SETTINGS", "Privacy");
    for (const char* description : descriptions) {
        SCOPED_TRACE(description);
        auto group = pane->customGroupSpecifierForTitleDescription("Title", description);
        auto footer = group->hyperlinkFooter();
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->text, std::string(description) + " " + link);
        // Offsets count bytes of the UTF-8 text: "Shared with the phone." is 22 bytes and one
        // space follows, so the link starts at 23. The accented description would expose a count
        // made in characters.
        EXPECT_EQ(footer->text.substr(footer->location, footer->length), link);
        EXPECT_EQ(footer->location + footer->length, footer->text.size());
        EXPECT_EQ(group->stringProperty(SpecifierKey::kIdentifier), "") << "no identifier of its own";
        EXPECT_EQ(group->name(), "Title");
    }
}

TEST_F(PrivacyPaneTest, TheSharedGroupComesLastAndItsLinkOpensThePhonesPrivacySettings)
{
    // The opened URLs are kept outside the fixture, so they are cleared for the exact comparison
    // at the end.
    InstalledAppDirectory::clearOpenedURLs();
    open();
    auto rows = pane->loadedSpecifiers();
    ASSERT_FALSE(rows.empty());
    auto shared = rows.back();
    EXPECT_EQ(shared->name(), pane->localizedString("SHARED_SETTINGS_TITLE", "Privacy"));
    ASSERT_TRUE(driver->tap(pane->localizedString("PRIVACY_SETTINGS", "Privacy")).ok());
    driver->settle(0.5);
    EXPECT_EQ(InstalledAppDirectory::openedURLs(), (std::vector<std::string> { "prefs:root=Privacy" }));
}

}
