/*
 * Drives the About page, its name editor, its secure-element page and the help viewer, and checks
 * the rows, labels, alerts and navigation that result. The page tests share a fixture that pairs a
 * simulated watch before a page exists; open() then shows the page and lets simulated time pass so
 * the watch's reply can arrive. A test arranges replies and failures on the simulated watch, or
 * properties on the paired device's record, and reads the outcome back through the rows' getters.
 * The lookup of help documents is also tested alone, on files written under a root of its own and
 * without a watch.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVAboutController.h"
#include "companion/settings/BRVAboutNameEditingController.h"
#include "companion/settings/BRVSEIDDetailsController.h"
#include "companion/settings/BRVShrinkingTextCell.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;

// The helpers value() and text() go through `about`, so a test has to create the page, with open()
// or by hand, before it calls either of them.
class AboutPaneTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        // Pairing needs the base fixture's watch and has to precede the page: device() takes the
        // first record of the registry without checking that there is one.
        SettingsHostTest::SetUp();
        pairWatch();
    }
    void TearDown() override
    {
        // The page is released while the base fixture's environment still stands, so its
        // destructor does not run after the things it was built on are gone.
        about.reset();
        SettingsHostTest::TearDown();
    }
    void open()
    {
        about = std::make_shared<BRVAboutController>();
        showPage(about);
        // The watch answers in simulated time. Two seconds let the reply or the failure arrive,
        // and settling then lets the interface catch up, so tests that call open() see the page
        // after the answer.
        environment.advance(2);
        driver->settle();
    }
    std::string value(const char* identifier)
    {
        auto row = about->specifierForID(identifier);
        // The check is non-fatal because ASSERT cannot be used in a function that returns a value.
        // A missing row is reported by its identifier and reads as an empty string instead of
        // dereferencing null.
        EXPECT_TRUE(row) << identifier;
        return row ? row->performGetter().toString() : std::string();
    }
    std::string text(const char* key) { return about->localizedString(key, "About"); }
    PairedWatchDevicePtr device() { return PairedWatchRegistry::sharedInstance()->allDevices().front(); }

    std::shared_ptr<BRVAboutController> about;
};

TEST_F(AboutPaneTest, CountsFromTheReplyAndDashesBeforeIt)
{
    about = std::make_shared<BRVAboutController>();
    // Building the rows without showing the page or moving the clock keeps the page in its state
    // before the reply, which open() would skip past. The same page object then shows the counts
    // once time advances.
    about->specifiers();
    EXPECT_EQ(value("SONGS_CELL_ID"), BRVAboutController::dash());
    EXPECT_EQ(value("STORAGE_AVAILABLE_CELL_ID"), BRVAboutController::dash());
    environment.advance(2);
    EXPECT_EQ(value("SONGS_CELL_ID"), "212");
    EXPECT_EQ(value("PHOTOS_CELL_ID"), "96");
    EXPECT_EQ(value("APPLICATIONS_CELL_ID"), "14");
    // 5400 * 1000 * 1000 is 5,400,000,000, too large for 32 bits, hence the LL on the first
    // factor. The expected text comes from the formatter itself, so the test pins the byte count
    // and not the wording.
    EXPECT_EQ(value("STORAGE_AVAILABLE_CELL_ID"), ByteCountFormatter::stringFromByteCount(5400LL * 1000 * 1000));
}

TEST_F(AboutPaneTest, AbsentSongsReadZeroButAbsentPhotosAndAppsTheDash)
{
    // The reply arrives but holds no counts. That differs from having no reply at all, where songs
    // read the dash too: here songs turn into "0" while photos and applications keep the dash.
    watch->systemSettings().setAboutInfo({ { "storageAvailable", Value(int64_t(10)) } });
    open();
    EXPECT_EQ(value("SONGS_CELL_ID"), "0");
    EXPECT_EQ(value("PHOTOS_CELL_ID"), BRVAboutController::dash());
    EXPECT_EQ(value("APPLICATIONS_CELL_ID"), BRVAboutController::dash());
}

TEST_F(AboutPaneTest, AFailedRequestAlertsAndKeepsTheDashes)
{
    // The failure has to be armed before open(), because opening the page is what sends the
    // request.
    watch->systemSettings().failNextRequest(Kind::AboutInfo, 1);
    open();
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_TRUE(about->errorHasOccurred());
    EXPECT_EQ(value("SONGS_CELL_ID"), BRVAboutController::dash());
    EXPECT_EQ(value("STORAGE_AVAILABLE_CELL_ID"), BRVAboutController::dash());
}

TEST_F(AboutPaneTest, ModelWithAndWithoutRegionAndNotAvailable)
{
    struct Case {
        Value model;
        Value region;
        const char* expected;
    };
    // Model and region are joined without a separator: "MJ3T2" and "LL/A" give "MJ3T2LL/A". A null
    // region leaves the model alone, while an empty or null model gives "N/A" even if a region is
    // known, so a region never stands by itself.
    const Case cases[] = { { Value("MJ3T2"), Value("LL/A"), "MJ3T2LL/A" }, { Value("MJ3T2"), Value(), "MJ3T2" },
        { Value(""), Value("LL/A"), "N/A" }, { Value(), Value(), "N/A" } };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The record changes under a page that is already open, and nothing reloads it. The getter
        // therefore has to read the record at the time of the call, not a copy taken when the rows
        // were built.
        device()->setValueForProperty(PairedWatchDevice::kModelNumber, c.model);
        device()->setValueForProperty(PairedWatchDevice::kRegionInfo, c.region);
        EXPECT_EQ(value("MODEL_CELL_ID"), c.expected);
    }
    device()->setValueForProperty(PairedWatchDevice::kSerialNumber, Value(""));
    EXPECT_EQ(value("SERIAL_NUMBER_CELL_ID"), "N/A");
    EXPECT_EQ(about->specifierForID("DEVICE_WIFI_ADDRESS_CELL_ID")->name(), text("DEVICE_ADDRESS_WIFI"));
}

TEST_F(AboutPaneTest, RenameChangesTheRecordOnlyOnSuccess)
{
    open();
    std::string before = value("NAME_CELL_ID");
    auto row = about->specifierForID("NAME_CELL_ID");

    // Two spaces count as blank. The clock still moves by the time a rename needs, so an unchanged
    // name means that nothing was sent, not that the answer is still on its way.
    about->setDeviceNameSpecifier(Value("  "), *row);
    environment.advance(2);
    EXPECT_EQ(value("NAME_CELL_ID"), before) << "a blank name is not sent";
    EXPECT_EQ(watch->identity().name, "Watch");

    // The failure is used up by one rename, so the same call with the same name succeeds further
    // down.
    watch->systemSettings().failNextRequest(Kind::Rename, 1);
    about->setDeviceNameSpecifier(Value("Kitchen"), *row);
    EXPECT_EQ(value("NAME_CELL_ID"), before) << "nothing shows before the watch answers";
    environment.advance(2);
    driver->settle();
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_EQ(value("NAME_CELL_ID"), before);
    EXPECT_EQ(watch->identity().name, "Watch");
    ASSERT_TRUE(driver->chooseAlertAction("OK").ok());

    about->setDeviceNameSpecifier(Value("Kitchen"), *row);
    environment.advance(2);
    EXPECT_EQ(value("NAME_CELL_ID"), "Kitchen");
    EXPECT_EQ(watch->identity().name, "Kitchen");
}

TEST_F(AboutPaneTest, TheSecureElementPageIsEmptyWithoutAnIdentifier)
{
    open();
    auto page = std::make_shared<BRVSEIDDetailsController>();
    page->setParentController(about);
    // The same page object is asked twice, first with a null identifier and then with a value. Its
    // rows must come from the record on each call for the second list to hold one row.
    device()->setValueForProperty(PairedWatchDevice::kSecureElementID, Value());
    EXPECT_TRUE(page->specifiers().empty());
    device()->setValueForProperty(PairedWatchDevice::kSecureElementID, Value("04A1B2C3D4E5"));
    auto rows = page->specifiers();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->performGetter().string(), "04A1B2C3D4E5");
}

TEST_F(AboutPaneTest, TheSecureElementIdentifierShrinksDimmedAndALongPressCopiesIt)
{
    // At 56 characters the identifier is too wide for the row at the normal font size, which the
    // shrinking check below depends on.
    const std::string identifier = "04A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B";
    device()->setValueForProperty(PairedWatchDevice::kSecureElementID, Value(identifier));
    open();
    auto page = std::make_shared<BRVSEIDDetailsController>();
    page->setParentController(about);
    navigation->pushViewController(page, false);
    driver->settle();
    auto cell = std::dynamic_pointer_cast<BRVShrinkingTextCell>(page->table()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    auto label = cell->detailTextLabel();
    EXPECT_EQ(label->text(), identifier);
    EXPECT_FALSE(label->isEnabled());
    // fontForWidth() gives the font the label would use at its present width, and font() the
    // nominal one. The first being smaller is what shows that the text was shrunk.
    EXPECT_LT(label->fontForWidth(label->bounds().width()).pointSize(), label->font().pointSize())
        << "the identifier is wider than its row, so it shrinks";

    // The pasteboard is emptied first, so an identifier found there afterwards can only have come
    // from the long press.
    Pasteboard::general().setString({});
    ASSERT_TRUE(driver->longPressView(cell).ok());
    EXPECT_EQ(Pasteboard::general().string(), identifier);
}

TEST_F(AboutPaneTest, TheLegalFooterLinksItsAddressAndOpensItAsASensitiveURL)
{
    // The list of opened URLs is shared by the whole process; entries from an earlier test would
    // break the exact comparison below.
    InstalledAppDirectory::clearOpenedURLs();
    open();
    const std::string address = BRVAboutController::legalInformationURL();
    ASSERT_FALSE(address.empty());
    auto footer = about->specifierForID("LEGAL_GROUP_CELL_ID")->hyperlinkFooter();
    ASSERT_TRUE(footer);
    std::string expected = text("LEGAL_FOOTER");
    // The placeholder is two characters long. If the localized text had lost it, find() would
    // return npos and replace() would throw, so the test also fails on a string without a place
    // for the address.
    expected.replace(expected.find("%@"), 2, address);
    EXPECT_EQ(footer->text, expected);
    // The link range has to cover exactly the address inside the finished text. For a footer such
    // as "See %@." the location would be 4 and the length that of the address.
    EXPECT_EQ(footer->text.substr(footer->location, footer->length), address);

    ASSERT_TRUE(driver->scrollTo(address).ok());
    ASSERT_TRUE(driver->tap(address).ok());
    EXPECT_EQ(InstalledAppDirectory::openedURLs(), std::vector<std::string> { address });
    EXPECT_FALSE(navigation->presentedViewController()) << "nothing opens inside the app";
}

TEST_F(AboutPaneTest, TheUserManualShowsTheWatchHelpOfThisRelease)
{
    auto write = [](const std::string& devicePath, const std::string& html) {
        auto path = ContainerPaths::resolve(devicePath);
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(FileUtilities::writeFileAtomically(path, Data(html.begin(), html.end())).ok());
    };
    // Both documents exist and differ in their text, so the test can tell the one for release 1.0
    // from the general one it takes precedence over.
    write("/System/Library/Help/watch/index.html", "<p>Any release</p>");
    write("/System/Library/Help/watch/1.0/index.html", "<h1>Getting started</h1><p>Raise your wrist.</p>");
    open();
    ASSERT_TRUE(driver->scrollTo(text("USER_MANUAL")).ok());
    ASSERT_TRUE(driver->tap(text("USER_MANUAL")).ok());
    driver->settle();
    // The help viewer is presented inside a navigation controller of its own, so the viewer is the
    // top of the presented stack and not the presented controller itself.
    auto presented = std::dynamic_pointer_cast<NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    auto help = std::dynamic_pointer_cast<HelpViewer>(presented->topViewController());
    ASSERT_TRUE(help);
    EXPECT_EQ(help->appIdentifier(), "watch");
    EXPECT_EQ(help->targetedReleaseVersion(), "1.0");
    EXPECT_EQ(help->helpResourcePath(), "/System/Library/Help/watch/1.0/index.html");
    EXPECT_NE(help->webView()->documentText().find("Raise your wrist."), std::string::npos);

    ASSERT_TRUE(driver->tap("Done").ok());
    driver->settle();
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST(HelpViewerTest, TheDocumentOfTheReleaseElseOfTheAppAndNothingOutsideTheHelpFolder)
{
    vyra::testing::ScopedRoot root;
    auto write = [](const std::string& devicePath) {
        auto path = ContainerPaths::resolve(devicePath);
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(FileUtilities::writeFileAtomically(path, Data { '<', 'p', '>' }).ok());
    };
    write("/System/Library/Help/watch/index.html");
    write("/System/Library/Help/watch/2.0/index.html");
    // This file really exists, so a path that climbed out would find something. "watch" with
    // "../../secret" would lead from Help/watch up to /System/Library/secret, and ".." with
    // "secret" would reach the same folder.
    write("/System/Library/secret/index.html");
    struct Case {
        const char* name;
        const char* app;
        const char* version;
        const char* path;
    };
    // The lookup goes from the release's document to the app's and then to an empty path. A bad
    // version loses only the first step, so "../../secret" still yields the document of "watch"; a
    // bad, empty or unknown app identifier leaves nothing to fall back to.
    const Case cases[] = {
        { "the release's own document", "watch", "2.0", "/System/Library/Help/watch/2.0/index.html" },
        { "an unknown release falls back to the app's", "watch", "3.0", "/System/Library/Help/watch/index.html" },
        { "no version", "watch", "", "/System/Library/Help/watch/index.html" },
        { "an app without help", "phone", "2.0", "" },
        { "a version that climbs out", "watch", "../../secret", "/System/Library/Help/watch/index.html" },
        { "an identifier that climbs out", "..", "secret", "" },
        { "no identifier", "", "2.0", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto help = HelpViewer::learnMoreController();
        help->setAppIdentifier(c.app);
        help->setTargetedReleaseVersion(c.version);
        EXPECT_EQ(help->helpResourcePath(), c.path);
    }
    auto missing = HelpViewer::learnMoreController();
    missing->setAppIdentifier("phone");
    // This viewer is not put on a navigation stack, so the test makes the two lifecycle calls
    // itself, loading the view before telling it that it will appear.
    missing->loadViewIfNeeded();
    missing->viewWillAppear(false);
    EXPECT_EQ(missing->webView()->documentText(), HelpViewer::kUnavailableText);
}

// The editor takes focus, and return sends the name once and closes the page. With the watch refusing that one
// rename, a second send (on the page's disappearance) would rename it after all.
TEST_F(AboutPaneTest, TheNameEditorFocusesAndReturnSendsTheNameOnceAndCloses)
{
    open();
    ASSERT_TRUE(driver->tap(text("NAME")).ok());
    driver->settle();
    auto editor = std::dynamic_pointer_cast<BRVAboutNameEditingController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->canBeShownFromSuspendedState());
    auto field = editor->nameField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->returnKeyType(), ReturnKeyType::Done);
    EXPECT_EQ(field->clearButtonMode(), TextFieldViewMode::Always);
    EXPECT_TRUE(field->adjustsFontSizeToFitWidth());
    EXPECT_EQ(field->inputTraits().autocorrectionType, TextAutocorrectionType::No);
    EXPECT_EQ(field->inputTraits().autocapitalizationType, TextAutocapitalizationType::Sentences);

    watch->systemSettings().failNextRequest(Kind::Rename, 1);
    // The trailing newline acts as the return key, so this one call both edits the name and
    // submits it.
    ASSERT_TRUE(driver->type(" Kitchen\n").ok());
    environment.advance(2);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), about) << "return closes the editor";
    EXPECT_TRUE(driver->currentAlert()) << "the refused rename";
    EXPECT_EQ(watch->identity().name, "Watch") << "the name went to the watch once";
}

TEST_F(AboutPaneTest, SuspendingTheNameEditorEndsTheEditAndRenames)
{
    open();
    ASSERT_TRUE(driver->tap(text("NAME")).ok());
    driver->settle();
    auto editor = std::dynamic_pointer_cast<BRVAboutNameEditingController>(navigation->topViewController());
    ASSERT_TRUE(editor && editor->nameField());
    ASSERT_TRUE(driver->type(" Kitchen").ok());
    // Return is not pressed and the page is not closed, so suspend() alone has to end the edit and
    // send the name. Typing adds to the existing text: "Watch" and " Kitchen" make "Watch
    // Kitchen".
    editor->suspend();
    EXPECT_FALSE(editor->nameField()->isFirstResponder());
    environment.advance(2);
    EXPECT_EQ(watch->identity().name, "Watch Kitchen");
}

}
