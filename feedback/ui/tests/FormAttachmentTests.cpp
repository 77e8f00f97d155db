/*
 * Drives the attachment section of an open bug form: gathering or picking files, previewing and
 * browsing them, and deleting them again. The fixture opens a form of two groups, and the tests
 * then call the form's table methods directly, mostly in section 1, and compare cells, collector
 * and answers. What a gather finds is whatever m_extension->items holds at that moment, so a test
 * fills or clears it first. Gathers, picks and changes of screen are followed by settle() before
 * their outcome is read. Two tests leave the form out and check the file browser and the preview
 * rules alone.
 */
#include "feedback/ui/form/PLXAttachmentTableCell.h"
#include "feedback/ui/form/PLXBugFormAttachmentPreview.h"
#include "feedback/ui/form/PLXBugFormFileBrowserTableViewController.h"
#include "feedback/ui/form/PLXImagePickerController.h"
#include "feedback/ui/tests/FormTestFixture.h"
#include "platform/foundation/ContentTypeIds.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// The group order gives the table sections: the title question is in section 0 and the files group
// in section 1. Question 34 gets no row of its own there. It holds the reason for a missing file,
// so a freshly opened form has two rows in section 1, the requirement and the add-media row.
constexpr const char* kGroups = R"([
  {"id":1,"title":"About","questions":[{"id":30,"text":"Title","answer_widget":"Text Field","sort_order":1}]},
  {"id":2,"title":"Files","questions":[
    {"id":41,"text":"Files","answer_widget":"Required File Zone","tat":":required_file_zone","sort_order":1},
    {"id":34,"text":"Why","answer_widget":"Text Area","tat":":why_opt_out","sort_order":2}]}])";
// Answers point at the questions above by question_id and start without values, so a value found
// later was put there by the test's own steps.
constexpr const char* kAnswers = R"([{"id":1,"question_id":30,"values":[]},{"id":7,"question_id":41,"values":[]},
  {"id":8,"question_id":34,"values":[]}])";

class FormAttachmentTest : public FormTest {
protected:
    // Returns void because ASSERT_TRUE leaves the function without a value. With onPhone false the
    // requirement turns into one that this device can't gather itself.
    void start(bool onPhone = true)
    {
        answerStart(kAnswers, requirementPredicates(onPhone));
        open(importForm(kGroups));
        ASSERT_TRUE(m_form && m_form->attachmentCollector());
    }
    // The name may contain folders: "bundle/sub/two.txt" has its parent folders created before the
    // write. The check is an EXPECT, as an ASSERT can't be used in a function that returns a
    // value.
    fs::path offer(const std::string& name, const std::string& contents = "text")
    {
        auto path = m_rootFolder.path() / "offered" / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(vyra::FileUtilities::writeFileAtomically(path, contents).ok());
        return path;
    }
    // Asks the form for the cell, not the table, and yields null if the row uses another cell
    // class. Tests call it again after a change of state instead of going on with the earlier
    // pointer.
    std::shared_ptr<PLXAttachmentTableCell> cell(long row)
    {
        return std::dynamic_pointer_cast<PLXAttachmentTableCell>(
            m_form->tableViewCellForRowAtIndexPath(*m_form->tableView(), { 1, row }));
    }
    // Works for a row that can be gathered here, since it expects a gather function on the cell.
    // The attachment is read from the collector after settle(), when its state is already Gathered
    // or Failed.
    PLXAttachmentPtr gatherFirst()
    {
        auto cellNow = cell(0);
        EXPECT_TRUE(cellNow && cellNow->gatherFunction());
        cellNow->gather();
        settle();
        return m_form->attachmentCollector()->attachments()[0];
    }
    // The qualified name is needed to reach the store fixture's temporary folder, because plain
    // m_root in a FormTest is a view controller.
    vyra::testing::ScopedRoot& m_rootFolder = FeedbackStoreTest::m_root;
};

// Takes one requirement row through a full circle: gather, preview, delete, and a second gather
// that comes back empty.
TEST_F(FormAttachmentTest, AGatheredFileOpensAsAPreviewAndAFailureAddsOneNote)
{
    start();
    EXPECT_EQ(rows(1), 2);
    auto row = cell(0);
    EXPECT_EQ(row->accessoryView(), row->gatherButton());
    m_extension->items = { vyra::DiagnosticExtensionAttachment::withPath(offer("crash.ips")) };
    auto gathered = gatherFirst();
    EXPECT_EQ(gathered->gatherState(), PLXGatherStateGathered);
    row = cell(0);
    EXPECT_EQ(row->accessoryType(), vyra::TableViewCellAccessoryType::DisclosureIndicator);
    // No GATHER button any more.
    EXPECT_FALSE(row->accessoryView());
    // A successful gather writes no reason. The same answer is checked again after the failure
    // below, so the note can be traced to that failure.
    EXPECT_TRUE(answer(34)->values().empty());

    m_form->tableViewDidSelectRowAtIndexPath(*m_form->tableView(), { 1, 0 });
    settle();
    ASSERT_TRUE(m_form->docController());
    EXPECT_EQ(m_form->docController()->item()->previewItemURL().filename(), "crash.txt");

    // A row back to not gathered that finds nothing: one note, the "DONE" look.
    m_form->tableViewCommitEditingStyleForRowAtIndexPath(
        *m_form->tableView(), vyra::TableViewCellEditingStyle::Delete, { 1, 0 });
    settle();
    // Deleting the file also lets go of the preview that was showing it.
    EXPECT_FALSE(m_form->docController());
    m_extension->items.clear();
    auto failed = gatherFirst();
    EXPECT_EQ(failed->gatherState(), PLXGatherStateFailed);
    EXPECT_EQ(alertTitle(), "Nothing Gathered");
    choose("OK");
    // Comparing the whole list, not just its first value, proves that the failure added one note
    // and no more.
    EXPECT_EQ(answer(34)->values(), (std::vector<Value> { Value("The Logs diagnostic found no files to gather.") }));
    row = cell(0);
    EXPECT_EQ(row->accessoryView(), row->doneLabel());
}

// Two items are offered, a folder and a file, so the attachment can't be a single file. It becomes
// one folder that holds both, and that is why selecting the row opens the browser and not a
// preview.
TEST_F(FormAttachmentTest, AGatheredFolderOpensTheBrowserAndItsSubFolders)
{
    start();
    offer("bundle/one.log");
    offer("bundle/sub/two.txt");
    offer("bundle/.hidden");
    offer("other.txt");
    m_extension->items = { vyra::DiagnosticExtensionAttachment::withPath(m_rootFolder.path() / "offered" / "bundle"),
        vyra::DiagnosticExtensionAttachment::withPath(m_rootFolder.path() / "offered" / "other.txt") };
    auto gathered = gatherFirst();
    ASSERT_EQ(gathered->gatherState(), PLXGatherStateGathered);
    ASSERT_TRUE(gathered->fileURL());
    // The address is dereferenced here, so the check before it has to stop the test when it is
    // missing.
    ASSERT_TRUE(PLXBugFormFileBrowserTableViewController::isDirectory(*gathered->fileURL()));
    m_form->tableViewDidSelectRowAtIndexPath(*m_form->tableView(), { 1, 0 });
    settle();
    // One column: the browser's stack goes onto the form's.
    auto navigation = m_form->navigationController();
    auto browser = std::dynamic_pointer_cast<PLXBugFormFileBrowserTableViewController>(navigation->topViewController());
    ASSERT_TRUE(browser);
    std::vector<std::string> names;
    for (auto& entry : browser->directoryList())
        names.push_back(entry.filename().string());
    // Directory order is not defined, so the names are sorted before they are compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "bundle", "other.txt" }));
}

// Uses a browser without any form. It needs a navigation controller around it, because selecting a
// folder pushes another browser onto that stack.
TEST_F(FormAttachmentTest, TheBrowserListsFilesInFileSystemOrderAndPushesSubFolders)
{
    auto folder = m_rootFolder.path() / "browse";
    offer("x");
    fs::create_directories(folder / "sub");
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(folder / "a.log", "a").ok());
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(folder / ".hidden", "h").ok());
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(folder / "sub" / "b.txt", "b").ok());
    auto browser = std::make_shared<PLXBugFormFileBrowserTableViewController>(folder);
    auto navigation = std::make_shared<vyra::NavigationController>();
    navigation->setViewControllers({ browser }, false);
    m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
    m_window->setRootViewController(navigation);
    m_window->makeKeyAndVisible();
    settle();
    EXPECT_EQ(browser->title(), "browse");
    std::vector<fs::path> listed;
    // The expected list comes from the same kind of directory walk, minus names that start with a
    // dot. A fixed list would not do, since the order depends on the file system.
    for (auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string()[0] != '.')
            listed.push_back(entry.path());
    }
    EXPECT_EQ(browser->directoryList(), listed);
    auto& table = *browser->tableView();
    long sub = std::find(listed.begin(), listed.end(), folder / "sub") - listed.begin();
    // Two entries are listed, "sub" and "a.log", so their rows add up to 1: with "sub" in row 0
    // the log is in row 1, and the other way round.
    long log = 1 - sub;
    EXPECT_FALSE(browser->tableViewCellForRowAtIndexPath(table, { 0, sub })->imageView()->image());
    browser->tableViewDidSelectRowAtIndexPath(table, { 0, log });
    settle();
    ASSERT_TRUE(browser->preview());
    EXPECT_EQ(browser->preview()->item()->previewItemURL().filename(), "a.txt");
    // The preview is closed first, so that the next selection starts from the list again.
    browser->preview()->dismissPreviewAnimated(false);
    settle();
    browser->tableViewDidSelectRowAtIndexPath(table, { 0, sub });
    settle();
    auto inner = std::dynamic_pointer_cast<PLXBugFormFileBrowserTableViewController>(navigation->topViewController());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->rootURL(), folder / "sub");
    EXPECT_EQ(inner->directoryList().size(), 1u);

    // A folder that doesn't exist gives an empty list when the view loads, not a failure.
    auto unreadable = std::make_shared<PLXBugFormFileBrowserTableViewController>(folder / "missing");
    unreadable->loadViewIfNeeded();
    EXPECT_TRUE(unreadable->directoryList().empty());
}

TEST_F(FormAttachmentTest, LogsAndCrashReportsPreviewAsTextCopiesAndArchivesNever)
{
    // shownAs is null for files without a preview; the loop moves on before it would be compared.
    struct Case {
        const char* name;
        bool previewed;
        const char* shownAs;
    };
    // The last extension gives way to "txt": "system.log.synced" becomes "system.log.txt", while
    // "system.log" becomes "system.txt". A file that already ends in "txt" keeps its name.
    const Case cases[] = {
        { "crash.ips", true, "crash.txt" },
        { "system.log", true, "system.txt" },
        { "system.log.synced", true, "system.log.txt" },
        { "notes.txt", true, "notes.txt" },
        { "logs.zip", false, nullptr },
        { "data.bin", false, nullptr },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The contents include the name, so a copy made for another case can't pass for this one.
        auto file = offer(c.name, std::string("contents of ") + c.name);
        EXPECT_EQ(PLXBugFormAttachmentPreview::canPreviewItem(file), c.previewed);
        if (!c.previewed)
            continue;
        auto shown = PLXBugFormAttachmentPreview::previewFileForURL(file);
        EXPECT_EQ(shown.filename(), c.shownAs);
        std::ifstream in(shown);
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration.
        std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(copied, std::string("contents of ") + c.name);
    }
}

// A row can be deleted when it has a file behind it. The requirement has none until it is
// gathered, and the add-media row and the text question in section 0 have none either.
TEST_F(FormAttachmentTest, OnlyRowsWithAFileAreDeletable)
{
    start();
    m_form->attachmentCollector()->addImage(vyra::Image::solid(vyra::Color::redColor(), { 4, 4 }));
    settle();
    auto& table = *m_form->tableView();
    auto& attachments = m_form->attachmentCollector()->attachments();
    ASSERT_EQ(attachments.size(), 3u);
    std::vector<bool> deletable;
    for (long row = 0; row < 3; ++row)
        deletable.push_back(m_form->tableViewCanEditRowAtIndexPath(table, { 1, row }));
    // Requirement (nothing yet), screenshot, add-media row.
    EXPECT_EQ(deletable, (std::vector<bool> { false, true, false }));
    EXPECT_FALSE(m_form->tableViewCanEditRowAtIndexPath(table, { 0, 0 }));
    // The path is copied out before the deletion, because the attachment that holds it leaves the
    // list.
    auto shot = *attachments[1]->fileURL();
    m_form->tableViewCommitEditingStyleForRowAtIndexPath(table, vyra::TableViewCellEditingStyle::Delete, { 1, 1 });
    // Deleting removes the stored file from disk as well as the row, which leaves the requirement
    // and the add-media row.
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_EQ(rows(1), 2);
}

TEST_F(FormAttachmentTest, TheAddMediaRowPicksAnImageOrAVideoIntoNewRows)
{
    start();
    auto& table = *m_form->tableView();
    // With nothing added yet, row 1 is the add-media row.
    m_form->tableViewDidSelectRowAtIndexPath(table, { 1, 1 });
    settle();
    auto picker = std::dynamic_pointer_cast<PLXImagePickerController>(m_stack->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->mediaTypes(),
        vyra::ImagePickerController::availableMediaTypesForSourceType(vyra::ImagePickerSourceType::PhotoLibrary));
    EXPECT_FALSE(picker->allowsEditing());
    EXPECT_TRUE(picker->shouldAutorotateToInterfaceOrientation(vyra::InterfaceOrientation::PortraitUpsideDown));

    // The picker's results are built by hand and passed to the form's callback, so no photo
    // library is involved. An image travels as originalImage, a video as a file in mediaURL.
    vyra::ImagePickerMediaInfo image;
    image.mediaType = vyra::ContentTypeIds::kPNG;
    image.originalImage = vyra::Image::solid(vyra::Color::redColor(), { 4, 4 });
    m_form->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, image);
    settle();
    EXPECT_FALSE(m_stack->presentedViewController());
    auto movie = offer("clip.mov", "movie");
    vyra::ImagePickerMediaInfo video;
    video.mediaType = vyra::ContentTypeIds::kMovie;
    video.mediaURL = movie;
    // The first result has already closed the picker. The second is delivered through the same
    // object, which the test still holds.
    m_form->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, video);
    settle();
    std::vector<PLXAttachmentType> types;
    for (auto& attachment : m_form->attachmentCollector()->attachments())
        types.push_back(attachment->attachmentType());
    // New media go in front of the add button in the order they were picked, so the button stays
    // last.
    EXPECT_EQ(types,
        (std::vector<PLXAttachmentType> { PLXAttachmentTypeRequirement, PLXAttachmentTypeScreenshot,
            PLXAttachmentTypeVideo, PLXAttachmentTypeAddButton }));
    EXPECT_EQ(rows(1), 4);
}

TEST_F(FormAttachmentTest, AComputerRequirementSaysWhereToGatherIt)
{
    start(false);
    auto row = cell(0);
    EXPECT_EQ(row->accessoryView(), row->gatherOnTolvexLabel());
    EXPECT_FALSE(row->gatherFunction());
    // There is no gather function to run, so selecting the row explains where to gather in an
    // alert.
    m_form->tableViewDidSelectRowAtIndexPath(*m_form->tableView(), { 1, 0 });
    settle();
    EXPECT_EQ(alertTitle(), "Gather on a Computer");
}

// The tablet model is set before start(), because the form has to open on the wide screen to get
// two columns.
TEST_F(FormAttachmentTest, InTwoColumnsThePreviewOpensInTheDetailColumnAndDeletingItEmptiesIt)
{
    vyra::Screen::setMainScreenModel(vyra::Screen::Model::Tablet);
    start();
    ASSERT_FALSE(m_stack->isCollapsed());
    m_extension->items = { vyra::DiagnosticExtensionAttachment::withPath(offer("system.log")) };
    gatherFirst();
    m_form->tableViewDidSelectRowAtIndexPath(*m_form->tableView(), { 1, 0 });
    settle();
    ASSERT_TRUE(m_form->docController());
    // The last controller of the split stack is the detail column.
    auto detail = std::dynamic_pointer_cast<vyra::NavigationController>(m_stack->viewControllers().back());
    ASSERT_TRUE(detail);
    EXPECT_EQ(m_form->docController()->previewController(), detail->topViewController());
    EXPECT_TRUE(detail->topViewController()->navigationItem()->hidesBackButton());

    m_form->tableViewCommitEditingStyleForRowAtIndexPath(
        *m_form->tableView(), vyra::TableViewCellEditingStyle::Delete, { 1, 0 });
    settle();
    EXPECT_FALSE(m_form->docController());
    auto emptied = std::dynamic_pointer_cast<vyra::NavigationController>(m_stack->viewControllers().back());
    ASSERT_TRUE(emptied);
    // The detail column got a new navigation controller. The test still holds the old one, so the
    // new one can't have been given the same address.
    EXPECT_NE(emptied, detail);
    EXPECT_EQ(emptied->topViewController()->className(), "ViewController");
    // The requirement itself survives the deletion and can be gathered again.
    EXPECT_EQ(m_form->attachmentCollector()->attachments()[0]->gatherState(), PLXGatherStateNotGathered);
}

}
