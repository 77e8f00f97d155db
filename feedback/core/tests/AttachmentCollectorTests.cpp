/*
 * Tests how a report's attachments are named, gathered into a submission folder and packed into an
 * archive. The fixture registers a fake diagnostic extension; a test gives it items to offer,
 * builds a collector from imported requirements, starts a gathering and runs the environment until
 * it is idle before looking at the result. Rows are checked together with the files on disk, and
 * archives by unpacking them again. The extension host is shared by the whole process, so the
 * fixture resets it after each test.
 */
#include "feedback/core/attachments/PLXArchive.h"
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/core/attachments/PLXFileNames.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/tests/ArchiveReading.h"
#include "feedback/core/tests/FakeDiagnosticExtension.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/core/tests/FileSizeLimit.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/DiagnosticExtensionHost.h"
#include "platform/ui/Image.h"

#include <sys/stat.h>

namespace fs = std::filesystem;
using vyra::DiagnosticExtensionAttachment;
using vyra::DiagnosticExtensionHost;

namespace {

// ASSERT_TRUE returns only from this helper. A failed write is recorded with its path, but the
// calling test goes on.
void writeText(const fs::path& path, const std::string& text)
{
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(path, text).ok()) << path;
}

std::string readText(const fs::path& path)
{
    auto text = vyra::FileUtilities::readTextFile(path);
    // The placeholder makes a comparison fail with a readable message where dereferencing a
    // missing result would be undefined.
    return text ? *text : "<unreadable>";
}

// Every item under `folder` except those under `skip`: files with their bytes, links with their target.
std::map<std::string, std::string> snapshot(const fs::path& folder, const std::vector<fs::path>& skip)
{
    // Keys are paths relative to the folder, and the map is sorted, so two snapshots can be
    // compared with == whatever order the directory was read in.
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (std::find(skip.begin(), skip.end(), path) != skip.end()) {
            // Keeps the iterator from descending into the skipped folder. Continuing alone would
            // leave out the folder's own entry but still list what is inside.
            it.disable_recursion_pending();
            continue;
        }
        // symlink_status does not follow links. With status() a link to a file would be recorded
        // as that file, and a copied link would go unnoticed.
        auto status = fs::symlink_status(path);
        std::string key = path.lexically_relative(folder).string();
        if (fs::is_symlink(status))
            items[key] = "-> " + fs::read_symlink(path).string();
        else if (fs::is_regular_file(status))
            items[key] = readText(path);
        else if (fs::is_directory(status))
            items[key] = "folder";
        else
            items[key] = "special";
    }
    return items;
}

class AttachmentCollectorTest : public FeedbackStoreTest {
protected:
    static constexpr const char* kOperation = "com.quelm.fake.diagnostic";

    AttachmentCollectorTest()
    {
        m_extension = std::make_shared<FakeDiagnosticExtension>();
        // Each lookup gets the same extension object, so a test can change its items between
        // gatherings and read the parameters it last received.
        DiagnosticExtensionHost::shared().registerProvider(kOperation, [extension = m_extension] { return extension; });
        // The collector puts its files elsewhere when there is no Library folder, which one test
        // below checks by removing it.
        fs::create_directories(vyra::ContainerPaths::libraryDirectory());
    }
    ~AttachmentCollectorTest() override { DiagnosticExtensionHost::shared().reset(); }

    // The operation picks one of three kinds: a name gives a requirement gathered on the device,
    // nullptr one that needs a computer, and an empty string one with neither key, which gets no
    // row.
    std::shared_ptr<PLXFileRequirement> requirement(
        int id, const std::string& name, const std::string& regex = ".*", const char* operation = kOperation)
    {
        vyra::Dictionary body { { "id", id }, { "description", name }, { "regex", regex } };
        if (operation && *operation)
            body["vyra_plx_plugin"] = std::string(operation);
        if (!operation)
            body["plx_plugin"] = "com.quelm.computer";
        return import <PLXFileRequirement>("FileRequirement", Value(body));
    }

    // Gathers the collector's first row and waits for its completion.
    PLXAttachmentPtr gatherFirstRow(PLXAttachmentCollector& collector, const vyra::Dictionary& answers = {})
    {
        auto row = collector.attachments().front();
        bool completed = false;
        collector.gatherFilesForAttachmentAnswersWithCompletion(row, answers, [&] { completed = true; });
        // The call returns before anything is gathered. This state is visible only until the
        // environment runs, so it must be checked first.
        EXPECT_EQ(row->gatherState(), PLXGatherStateGathering);
        m_environment.runUntilIdle();
        EXPECT_TRUE(completed);
        return row;
    }

    fs::path offered() const { return m_root.path() / "offered"; }

    std::shared_ptr<FakeDiagnosticExtension> m_extension;
};

class RecordingDelegate : public PLXAttachmentCollectorDelegate {
public:
    // Counting the calls lets a test tell one reload per change from none or too many.
    void reloadParent() override { ++reloads; }
    int reloads = 0;
};

}

// The plain name is taken when it is free, unless an index is always wanted. Otherwise _01, _02
// and so on go before the last extension, so "a.tar.gz" becomes "a.tar_01.gz". The dot of
// ".hidden" starts the name and is no extension, so the index goes at the end.
TEST(AttachmentFileNames, UniqueNamesFollowOneRule)
{
    struct Case {
        const char* name;
        bool alwaysIndex;
        std::set<std::string> taken;
        const char* expected;
    } cases[] = {
        { "c.log", false, {}, "c.log" },
        { "c.log", false, { "c.log" }, "c_01.log" },
        { "c.log", false, { "c.log", "c_01.log" }, "c_02.log" },
        { "Screenshot.png", true, {}, "Screenshot_01.png" },
        { "Video.mov", true, { "Video_01.mov" }, "Video_02.mov" },
        { "README", false, { "README" }, "README_01" },
        { ".hidden", false, { ".hidden" }, ".hidden_01" },
        { "a.tar.gz", false, { "a.tar.gz" }, "a.tar_01.gz" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLXUniqueFileName(c.name, c.alwaysIndex, [&](const std::string& n) { return c.taken.count(n) > 0; }),
            c.expected);
    }
    // Takes x.txt and x_01.txt to x_99.txt, the pass for 100 adding the plain name. The first free
    // index then has three digits, which shows that the two-digit padding is a minimum and not a
    // limit.
    std::set<std::string> many;
    for (int i = 1; i <= 100; ++i)
        many.insert(i == 100 ? "x.txt" : "x_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
    many.insert("x.txt");
    EXPECT_EQ(PLXUniqueFileName("x.txt", false, [&](const std::string& n) { return many.count(n) > 0; }), "x_100.txt");
}

// Each refused character becomes one underscore, so the six characters before the x in "../../x"
// give six. The null character is appended as a string of its own, because inside a literal it
// would end the text early.
TEST(AttachmentFileNames, PortalTextBecomesOneSafeComponent)
{
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        { "plain", "Sysdiagnose Logs", "Sysdiagnose Logs" },
        { "climbing", "../../x", "______x" },
        { "nesting", "a/b\\c", "a_b_c" },
        { "control characters", std::string("a\nb\tc\x7f") + std::string(1, '\0') + "d", "a_b_c__d" },
        { "leading dots", "..hidden.name", "__hidden.name" },
        { "a dot alone", ".", "_" },
        { "empty", "", "Attachment" },
        { "inner dots stay", "log.v2..txt", "log.v2..txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLXSafePathComponent(c.text), c.expected);
    }
    // In UTF-8 the letter takes two bytes, so 150 of them make 300 bytes. The cut result must
    // still have an even length, since an odd one would end in half a letter.
    std::string longText;
    for (int i = 0; i < 150; ++i)
        longText += "é";
    std::string cut = PLXSafePathComponent(longText);
    EXPECT_LE(cut.size(), kMaxPathComponentBytes);
    EXPECT_EQ(cut.size() % 2, 0u) << "a two-byte character was split";
    // The first three name nothing, the folder itself and its parent, so they cannot name a copied
    // item. Two dots followed by more text are an ordinary name.
    EXPECT_FALSE(PLXIsUsableItemName(""));
    EXPECT_FALSE(PLXIsUsableItemName("."));
    EXPECT_FALSE(PLXIsUsableItemName(".."));
    EXPECT_TRUE(PLXIsUsableItemName("..a"));
}

// A requirement that can be gathered neither on the device nor on a computer gets no row, so three
// requirements and the add button make three rows. The device's row comes before the computer's,
// although "Computer Logs" would be first by name.
TEST_F(AttachmentCollectorTest, RowsFromRequirements)
{
    auto phone = requirement(1, "Phone Logs");
    auto computer = requirement(2, "Computer Logs", ".*", nullptr);
    auto neither = requirement(3, "Nothing", ".*", "");
    auto collector = PLXAttachmentCollector::createWithRequirements({ phone, neither, computer });
    auto& rows = collector->attachments();
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        PLXAttachmentType type;
        PLXGatherState state;
        const char* name;
        std::shared_ptr<PLXFileRequirement> requirement;
    } expected[] = {
        { PLXAttachmentTypeRequirement, PLXGatherStateNotGathered, "Phone Logs", phone },
        { PLXAttachmentTypeComputerRequirement, PLXGatherStateNotGathered, "Computer Logs", computer },
        { PLXAttachmentTypeAddButton, PLXGatherStateButton, "Add image or video", nullptr },
    };
    // Rows are compared field by field under a trace of the expected name, so a failure tells
    // which row and which property is wrong.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i]->attachmentType(), expected[i].type);
        EXPECT_EQ(rows[i]->gatherState(), expected[i].state);
        EXPECT_EQ(rows[i]->displayName(), expected[i].name);
        EXPECT_EQ(rows[i]->requirement(), expected[i].requirement);
    }
    EXPECT_TRUE(collector->hasUnmetRequirementAttachments());

    // The add button is a row of its own even without requirements, but it does not count as an
    // unmet requirement.
    auto empty = PLXAttachmentCollector::createWithRequirements({});
    ASSERT_EQ(empty->attachments().size(), 1u);
    EXPECT_EQ(empty->attachments()[0]->attachmentType(), PLXAttachmentTypeAddButton);
    EXPECT_FALSE(empty->hasUnmetRequirementAttachments());
}

TEST_F(AttachmentCollectorTest, SubmissionFoldersAreTheContainersAndOnePerCollector)
{
    auto first = PLXAttachmentCollector::create();
    auto second = PLXAttachmentCollector::create();
    fs::path plexa = vyra::ContainerPaths::libraryDirectory() / "Plexa";
    EXPECT_EQ(first->plexaDir(), plexa);
    // Stops the test here if either folder is missing, because both optionals are dereferenced
    // below.
    ASSERT_TRUE(first->submissionDir() && second->submissionDir());
    // The manual clock gives both the same date: the second folder takes the first index.
    EXPECT_EQ(first->submissionDir()->parent_path(), plexa);
    EXPECT_EQ(first->submissionDir()->filename(), PLXAttachmentCollector::uniqueDateString());
    EXPECT_EQ(second->submissionDir()->filename(), PLXAttachmentCollector::uniqueDateString() + "_01");
    EXPECT_TRUE(fs::is_directory(*second->submissionDir()));
    // Only the length is compared: ten characters for the day, a dash and eight digits for the
    // time, 19 in all.
    EXPECT_EQ(PLXAttachmentCollector::uniqueDateString().size(), std::string("yyyy-MM-dd-HHmmssSS").size());

    // Deleting one collector's folder must leave the other's alone, although the two names differ
    // only by the index.
    first->deleteSubmissionDirectory();
    EXPECT_FALSE(first->submissionDir());
    EXPECT_TRUE(fs::is_directory(*second->submissionDir()));

    // Without a Library folder the files stay inside the container.
    fs::remove_all(vyra::ContainerPaths::libraryDirectory());
    auto fallback = PLXAttachmentCollector::create();
    EXPECT_EQ(fallback->plexaDir(), vyra::ContainerPaths::temporaryDirectory() / "Plexa");
    ASSERT_TRUE(fallback->submissionDir());
    EXPECT_FALSE(vyra::ContainerPaths::devicePath(*fallback->submissionDir()).empty());
}

// Runs of digits compare as numbers, so 9 is less than 10, and in "a2b" and "a10a" the 2 and 10
// decide before the last letters are reached. Equal texts are not less than each other, which a
// sort needs from its comparison.
TEST_F(AttachmentCollectorTest, RequirementRowsSortNumerically)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        { "Log 9", "Log 10", true },
        { "Log 10", "Log 9", false },
        { "Log 09", "Log 9", false },
        { "a2b", "a10a", true },
        { "Log", "Log 1", true },
        { "Apple", "apple", true },
        { "same", "same", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(PLXAttachmentCollector::numericLess(c.a, c.b), c.less);
    }

    // The requirements are given out of order on purpose. Text order would put "Log 10" before
    // "Log 9", and the picked image has to stay behind the requirements and before the add button.
    auto collector = PLXAttachmentCollector::createWithRequirements(
        { requirement(1, "Log 10"), requirement(2, "Log 9"), requirement(3, "Crash") });
    collector->addImage(vyra::Image::solid({ 1, 0, 0, 1 }, { 2, 2 }));
    m_environment.runUntilIdle();
    std::vector<std::string> names;
    for (auto& row : collector->attachments())
        names.push_back(row->displayName());
    EXPECT_EQ(names,
        (std::vector<std::string> { "Crash", "Log 9", "Log 10", "Gathering screenshot…", "Add image or video" }));
}

// A new list of requirements replaces the rows that are still empty, but a row that already has a
// file stays, even when its requirement is no longer in the list.
TEST_F(AttachmentCollectorTest, UpdateRequirementsKeepsWhatWasGathered)
{
    writeText(offered() / "one.log", "one");
    m_extension->items = { DiagnosticExtensionAttachment::withPath(offered() / "one.log") };
    auto gathered = requirement(1, "Gathered");
    auto ungathered = requirement(2, "Ungathered");
    auto computer = requirement(3, "Computer", ".*", nullptr);
    auto collector = PLXAttachmentCollector::createWithRequirements({ gathered, ungathered, computer });
    // The first row is the one named "Gathered", so it alone has a file when the requirements
    // change.
    ASSERT_EQ(gatherFirstRow(*collector)->gatherState(), PLXGatherStateGathered);
    collector->addImage(vyra::Image::solid({ 0, 0, 1, 1 }, { 2, 2 }));
    m_environment.runUntilIdle();

    collector->updateRequirements({});
    std::vector<std::string> names;
    for (auto& row : collector->attachments())
        names.push_back(row->displayName());
    EXPECT_EQ(names, (std::vector<std::string> { "one.log", "Gathering screenshot…", "Add image or video" }));

    auto added = requirement(4, "Added");
    // Passes one requirement twice and one whose row was kept. Neither may produce a second row,
    // so four rows are expected and not six.
    collector->updateRequirements({ added, gathered, added });
    names.clear();
    for (auto& row : collector->attachments())
        names.push_back(row->displayName());
    EXPECT_EQ(names, (std::vector<std::string> { "Added", "one.log", "Gathering screenshot…", "Add image or video" }));
}

// Removing a requirement's row empties it but keeps it in the list, since the portal still asks
// for that file. A picked image has no requirement behind it and disappears completely.
TEST_F(AttachmentCollectorTest, RemovingARow)
{
    writeText(offered() / "one.log", "one");
    m_extension->items = { DiagnosticExtensionAttachment::withPath(offered() / "one.log") };
    auto collector = PLXAttachmentCollector::createWithRequirements({ requirement(1, "Logs") });
    auto row = gatherFirstRow(*collector);
    ASSERT_TRUE(row->fileURL());
    // The path is copied first, because the removal clears it from the row.
    fs::path copy = *row->fileURL();
    EXPECT_FALSE(collector->hasUnmetRequirementAttachments());

    collector->removeAttachment(row);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(row->fileURL());
    EXPECT_EQ(row->gatherState(), PLXGatherStateNotGathered);
    EXPECT_EQ(row->displayName(), "Logs");
    EXPECT_EQ(collector->attachments().size(), 2u);
    // Only the copy in the submission folder is deleted; the file that the extension offered is
    // still there.
    EXPECT_TRUE(fs::exists(offered() / "one.log"));

    collector->addImage(vyra::Image::solid({ 0, 1, 0, 1 }, { 2, 2 }));
    m_environment.runUntilIdle();
    // Index 1 lies between the requirement's row and the add button.
    auto image = collector->attachments()[1];
    fs::path png = *image->fileURL();
    collector->removeAttachment(image);
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(collector->attachments().size(), 2u);

    // An attachment that the collector does not hold is ignored, and the list stays as it was.
    collector->removeAttachment(std::make_shared<PLXAttachment>());
    EXPECT_EQ(collector->attachments().size(), 2u);
}

// Each case runs with a collector and submission folder of its own, so leftovers of one cannot
// hide a failure in the next. For a single file the list of copied paths stays empty, because
// there is no folder to look into.
TEST_F(AttachmentCollectorTest, GatheringTable)
{
    writeText(offered() / "single.log", "single");
    writeText(offered() / "marked.log", "marked");
    writeText(offered() / "tree/a.txt", "a");
    writeText(offered() / "tree/sub/b.txt", "b");
    writeText(offered() / "many/diag1.log", "1");
    writeText(offered() / "many/diag2.log", "2");
    writeText(offered() / "many/other.txt", "o");

    struct Case {
        const char* name;
        std::vector<fs::path> items;
        const char* regex;
        const char* operation;
        PLXGatherState state;
        std::vector<std::string> copied; // relative to the result
        bool marked = false; // delete-after-attaching: the service removes it once copied
    } cases[] = {
        { "a marked file is removed by the service once copied", { offered() / "marked.log" }, ".*", kOperation,
            PLXGatherStateGathered, {}, true },
        { "one file is copied under its own name", { offered() / "single.log" }, ".*", kOperation,
            PLXGatherStateGathered, {} },
        { "one folder is copied whole", { offered() / "tree" }, ".*", kOperation, PLXGatherStateGathered,
            { "a.txt", "sub/b.txt" } },
        { "several: the matching ones in a folder of their own",
            { offered() / "many/diag1.log", offered() / "many/diag2.log", offered() / "many/other.txt" }, "diag[0-9]",
            kOperation, PLXGatherStateGathered, { "diag1.log", "diag2.log" } },
        { "several, none matching, fail", { offered() / "many/diag1.log", offered() / "many/other.txt" }, "^nomatch$",
            kOperation, PLXGatherStateFailed, {} },
        { "no items fail", {}, ".*", kOperation, PLXGatherStateFailed, {} },
        { "no extension fails", { offered() / "single.log" }, ".*", "com.quelm.absent", PLXGatherStateFailed, {} },
        { "a missing file fails", { offered() / "missing.log" }, ".*", kOperation, PLXGatherStateFailed, {} },
    };
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extension is shared by the cases, so the items of the previous one have to go.
        m_extension->items.clear();
        for (auto& path : c.items)
            m_extension->items.push_back(DiagnosticExtensionAttachment::withPath(path, c.marked));
        // The growing id makes sure that no two cases import the same requirement.
        auto collector
            = PLXAttachmentCollector::createWithRequirements({ requirement(id++, "Logs", c.regex, c.operation) });
        auto row = gatherFirstRow(*collector);
        EXPECT_EQ(row->gatherState(), c.state);
        fs::path folder = *collector->submissionDir();
        // A failed row has no file to inspect, so these cases end here. An empty folder also
        // proves that a partly made copy was removed.
        if (c.state == PLXGatherStateFailed) {
            EXPECT_FALSE(row->fileURL());
            EXPECT_TRUE(fs::is_empty(folder)) << "nothing is left of a failed gathering";
            EXPECT_TRUE(collector->hasUnmetRequirementAttachments());
            continue;
        }
        ASSERT_TRUE(row->fileURL());
        EXPECT_EQ(row->fileURL()->parent_path(), folder);
        EXPECT_EQ(row->displayName(), row->fileURL()->filename().string());
        std::vector<std::string> copied;
        // Only regular files are listed, by their path inside the result, so "tree/sub/b.txt"
        // appears as "sub/b.txt".
        if (fs::is_directory(*row->fileURL())) {
            for (auto& entry : fs::recursive_directory_iterator(*row->fileURL())) {
                if (entry.is_regular_file())
                    copied.push_back(fs::relative(entry.path(), *row->fileURL()).string());
            }
        }
        // Directory iteration has no defined order, so the paths are sorted before they are
        // compared.
        std::sort(copied.begin(), copied.end());
        EXPECT_EQ(copied, c.copied);
        // More than one item offered means that the collector made the result folder itself. Only
        // such a folder is excluded from backup and named after the requirement and the date; a
        // single item keeps its own name.
        bool several = c.items.size() > 1;
        EXPECT_EQ(vyra::FileUtilities::isExcludedFromBackup(*row->fileURL()), several);
        if (several) {
            EXPECT_EQ(row->displayName(), "Logs-" + PLXAttachmentCollector::uniqueDateString());
        }
        // Reached only by gathered cases, whose item lists are not empty. The first item must be
        // gone when it was marked and still be there otherwise.
        EXPECT_EQ(fs::exists(c.items[0]), !c.marked) << "the collector itself never moves or deletes an item";
    }
}

// The keyword is the second of the parts separated by colons, so "Apps:maps:extra" is looked up as
// "maps" and "mail" alone has no keyword. The search ends at the first known one, so the list
// never holds more than one identifier.
TEST_F(AttachmentCollectorTest, AreaKeywordsBecomeTheBundleParameter)
{
    struct Case {
        const char* name;
        Value area;
        std::vector<std::string> identifiers;
    } cases[] = {
        { "mail", Value(vyra::Array { "Apps:mail" }), { "com.quelm.teshmail" } },
        { "first match wins", Value(vyra::Array { "x:nothing", "Apps:maps:extra", "Apps:mail" }),
            { "com.quelm.Maps" } },
        { "no keyword", Value(vyra::Array { "Apps:toaster" }), {} },
        { "one part only", Value(vyra::Array { "mail" }), {} },
        { "not a list", Value("Apps:mail"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLXAttachmentCollector::bundleIDsFromAreas(c.area), c.identifiers);
    }

    writeText(offered() / "one.log", "one");
    m_extension->items = { DiagnosticExtensionAttachment::withPath(offered() / "one.log") };
    auto collector = PLXAttachmentCollector::createWithRequirements({ requirement(1, "Logs") });
    // Checks the same mapping from end to end: the answer under ":area" has to reach the extension
    // as its parameters.
    gatherFirstRow(*collector, { { ":area", Value(vyra::Array { "Apps:photos" }) } });
    EXPECT_EQ(m_extension->lastParameters,
        (vyra::Dictionary { { DiagnosticExtensionHost::kBundleIdentifierParameterKey,
            Value(vyra::Array { "com.quelm.teshslideshow" }) } }));
    // Removing the row makes it ungathered, so it can be gathered a second time. The empty
    // parameters then show that the earlier area was not carried over.
    collector->removeAttachment(collector->attachments()[0]);
    gatherFirstRow(*collector, { { ":title", Value(vyra::Array { "t" }) } });
    EXPECT_TRUE(m_extension->lastParameters.empty());
}

TEST_F(AttachmentCollectorTest, PickedImagesAndVideos)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto collector = PLXAttachmentCollector::createWithRequirements({});
    collector->setDelegate(delegate);
    // A null image adds no row and asks for no reload, which the count of two further down
    // confirms.
    collector->addImage(nullptr);
    EXPECT_EQ(collector->attachments().size(), 1u);

    collector->addImage(vyra::Image::solid({ 1, 0, 0, 1 }, { 4, 4 }));
    collector->addImage(vyra::Image::solid({ 0, 1, 0, 1 }, { 4, 4 }));
    EXPECT_EQ(delegate->reloads, 2);
    // The environment has not run yet and the new row is still the last one. By the time the
    // gatherings are done, the add button is at the end again.
    EXPECT_EQ(collector->attachments().back()->displayName(), "Gathering screenshot…");
    writeText(offered() / "picked.mov", "movie");
    collector->addVideo(offered() / "picked.mov");
    // This file is never written, so its row must fail while the other three succeed.
    collector->addVideo(offered() / "vanished.mov");
    m_environment.runUntilIdle();
    // Four rows were added and four gatherings ended, the failed one included, which makes eight
    // reloads.
    EXPECT_EQ(delegate->reloads, 8);

    fs::path folder = *collector->submissionDir();
    auto& rows = collector->attachments();
    ASSERT_EQ(rows.size(), 5u);
    struct Expected {
        PLXAttachmentType type;
        PLXGatherState state;
        std::optional<fs::path> file;
        const char* name;
    } expected[] = {
        { PLXAttachmentTypeScreenshot, PLXGatherStateGathered, folder / "Screenshot_01.png", "Gathering screenshot…" },
        { PLXAttachmentTypeScreenshot, PLXGatherStateGathered, folder / "Screenshot_02.png", "Gathering screenshot…" },
        { PLXAttachmentTypeVideo, PLXGatherStateGathered, folder / "Video_01.mov", "Gathering video…" },
        { PLXAttachmentTypeVideo, PLXGatherStateFailed, std::nullopt, "Gathering video…" },
        { PLXAttachmentTypeAddButton, PLXGatherStateButton, std::nullopt, "Add image or video" },
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->attachmentType(), expected[i].type);
        EXPECT_EQ(rows[i]->gatherState(), expected[i].state);
        EXPECT_EQ(rows[i]->fileURL(), expected[i].file);
        EXPECT_EQ(rows[i]->displayName(), expected[i].name);
    }
    // Picked images always get an index, even the first, so the plain name must not appear.
    EXPECT_FALSE(fs::exists(folder / "Screenshot.png"));
    // Loading the file again shows that a complete PNG was written and not merely a file with the
    // right name.
    auto png = vyra::Image::loadPNG(folder / "Screenshot_02.png");
    ASSERT_TRUE(png);
    EXPECT_EQ((*png)->pixelWidth(), 4);
    EXPECT_EQ(readText(folder / "Video_01.mov"), "movie");
    // The video is stored under its new name only, not under the picked one as well.
    EXPECT_FALSE(fs::exists(folder / "picked.mov"));
    // The failed video and the add button have no file and are left out of the list.
    EXPECT_EQ(collector->allFileURLs(),
        (std::vector<fs::path> {
            folder / "Screenshot_01.png", folder / "Screenshot_02.png", folder / "Video_01.mov" }));
}

// The archive has no folders, so files of the same name from different folders must get distinct
// names, and the manifest must keep its fixed name even when a gathered file has it too.
TEST_F(AttachmentCollectorTest, ArchiveHasFlatUniqueNamesAndTheManifestFromMemory)
{
    auto collector = PLXAttachmentCollector::create();
    fs::path folder = *collector->submissionDir();
    writeText(folder / "a.txt", "top");
    writeText(folder / "a/c.log", "first c");
    writeText(folder / "b/c.log", "second c");
    writeText(folder / "b/deeper/c.log", "third c");
    writeText(folder / ".hidden", "hidden");
    writeText(folder / "__viridarar.json", "a file of that name");
    // An empty folder must leave no trace in the archive, since only files become entries.
    fs::create_directories(folder / "empty");
    // What another report left beside the archives is never packed.
    writeText(collector->plexaDir() / "__viridarar.json", R"({"feedback_id":999})");

    auto archive = collector->archivesubmissionDirectoryWithFilerToken(vyra::Dictionary { { "feedback_id", 42 } });
    ASSERT_TRUE(archive) << archive.error().description();
    EXPECT_EQ(*archive, collector->plexaDir() / (folder.filename().string() + ".tar.gz"));
    bool valid = false;
    auto entries = unpackArchive(*archive, &valid);
    EXPECT_TRUE(valid);
    std::vector<std::string> names;
    std::map<std::string, std::string> data;
    for (auto& entry : entries) {
        names.push_back(entry.name);
        data[entry.name] = entry.data;
        // Every entry has to be a regular file, so neither a folder nor a link was packed as such.
        EXPECT_TRUE(entry.regular) << entry.name;
    }
    // The files come in sorted path order with a folder's contents at its place, so a/c.log
    // precedes a.txt. The manifest is written last, yet its name is reserved from the start: the
    // gathered file of that name already has _01 as the second entry.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            ".hidden", "__viridarar_01.json", "c.log", "a.txt", "c_01.log", "c_02.log", "__viridarar.json" }));
    EXPECT_EQ(data["c.log"], "first c");
    EXPECT_EQ(data["c_01.log"], "second c");
    EXPECT_EQ(data["c_02.log"], "third c");
    EXPECT_EQ(data["__viridarar_01.json"], "a file of that name");
    // The value 42 comes from the dictionary passed in, not from the file with 999 beside the
    // submission folder.
    EXPECT_EQ(data["__viridarar.json"], R"({"feedback_id":42})");

    // Without a token there is no manifest and its name is not reserved, so the gathered file
    // keeps it. That leaves the six files of the folder and nothing else.
    auto untokened = PLXAttachmentCollector::copyPathToDestinationDirZippedFilerToken(
        folder, m_root.path() / "plain", true, std::nullopt);
    ASSERT_TRUE(untokened);
    auto plain = unpackArchiveByName(*untokened);
    EXPECT_EQ(plain.count("__viridarar.json"), 1u);
    EXPECT_EQ(plain["__viridarar.json"], "a file of that name");
    EXPECT_EQ(plain.size(), 6u);
}

TEST_F(AttachmentCollectorTest, LongNamesInTwoFoldersAreBothKeptAndFitTheirHeaders)
{
    // Found by fuzzing: the second file of a 98 to 100-byte name took "_01" past the header's 100 bytes, and the
    // whole archive was lost ("File name too long").
    std::string accents;
    // Makes 49 letters of two bytes, 98 bytes, so that the name with ".c" is exactly 100 bytes
    // long.
    for (int i = 0; i < 49; ++i)
        accents += "\xC3\xA9";
    struct Case {
        const char* what;
        std::string name;
        std::string second;
    };
    // Every second name must fit in 100 bytes. For 94 letters and ".log", the ending "_01.log"
    // takes seven bytes and leaves 93. For the accents, "_01.c" leaves 95, but that would split a
    // letter, so 94 are kept. An extension too long to keep is cut like the rest of the name, to
    // 97 bytes before "_01".
    const Case cases[] = {
        { "98 bytes", std::string(94, 'n') + ".log", std::string(93, 'n') + "_01.log" },
        { "100 bytes without an extension", std::string(100, 'x'), std::string(97, 'x') + "_01" },
        { "cut at a character boundary", accents + ".c", accents.substr(0, 94) + "_01.c" },
        { "a long extension is cut as the name", "a." + std::string(110, 'e'),
            ("a." + std::string(110, 'e')).substr(0, 97) + "_01" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto collector = PLXAttachmentCollector::create();
        fs::path folder = *collector->submissionDir();
        // Folder "a" is packed before "b", so its file keeps the name and the other one gets the
        // index.
        writeText(folder / "a" / c.name, "first");
        writeText(folder / "b" / c.name, "second");
        // Without a token no manifest is added, so exactly two entries are expected.
        auto archive = collector->archivesubmissionDirectoryWithFilerToken(std::nullopt);
        ASSERT_TRUE(archive) << archive.error().description();
        auto entries = unpackArchiveByName(*archive);
        // Even the first file's name is cut when it is over the limit, as in the last case with
        // its 112 bytes.
        std::string first = c.name.size() <= PLXArchive::kMaxEntryNameBytes ? c.name : c.name.substr(0, 100);
        EXPECT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[first], "first");
        EXPECT_EQ(entries[c.second], "second");
        for (auto& [name, data] : entries)
            EXPECT_LE(name.size(), PLXArchive::kMaxEntryNameBytes) << name;
        // Both are removed so that the next case starts without this one's files.
        ASSERT_TRUE(fs::remove_all(folder));
        ASSERT_TRUE(fs::remove(*archive));
    }
}

TEST_F(AttachmentCollectorTest, ArchiveFailuresAreReportedAndLeaveNoFile)
{
    auto collector = PLXAttachmentCollector::create();
    fs::path folder = *collector->submissionDir();
    writeText(folder / "small.txt", "s");
    // Noise hardly compresses, so the archive is sure to grow past the limit set below; 256 KiB of
    // zeros would shrink to a few hundred bytes. The fixed start value gives the same bytes in
    // each run.
    std::string noise(256 * 1024, '\0');
    uint32_t state = 12345;
    for (auto& c : noise) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after a short
        // period, which gzip could exploit.
        c = static_cast<char>(state >> 24);
    }
    writeText(folder / "big.bin", noise);
    fs::path archivePath = collector->plexaDir() / (folder.filename().string() + ".tar.gz");

    // A file-size limit fails the archive's writes part way.
    auto failed = [&] {
        // The limit ends with the lambda, so it affects the packing alone and not the rest of the
        // test.
        FileSizeLimit limit(2048);
        return collector->archivesubmissionDirectoryWithFilerToken(vyra::Dictionary { { "feedback_id", 1 } });
    }();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, vyra::kPlatformErrorDomain);
    EXPECT_FALSE(fs::exists(archivePath)) << "the partial archive is removed";

    // An archive that cannot be created.
    auto uncreatable = PLXAttachmentCollector::copyPathToDestinationDirZippedFilerToken(
        folder, folder / "small.txt", true, std::nullopt);
    ASSERT_FALSE(uncreatable);

    // A file that cannot be opened, and one that reads short of its size, fail with their own path.
    auto archive = PLXArchive::initWithPath(m_root.path() / "direct.tar.gz");
    ASSERT_TRUE(archive);
    struct Case {
        const char* name;
        fs::path file;
    } cases[] = {
        { "cannot be opened", folder / "missing.txt" },
        { "reads short of its size", "/sys/kernel/mm/transparent_hugepage/enabled" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat status;
        // The second case depends on a file that not every kernel offers, and is skipped where it
        // is missing.
        if (c.file.string().starts_with("/sys") && ::stat(c.file.c_str(), &status) != 0)
            continue;
        auto added = (*archive)->addFileToArchiveWithFileName(c.file, c.file.filename().string());
        ASSERT_FALSE(added.ok());
        // The error must name the file being added and not the archive, so that the reader learns
        // which attachment was at fault.
        EXPECT_EQ(added.error().details.at(vyra::Error::kPathKey).toString(), c.file.string());
    }
}

// An extension offers links, pipes and names that climb out of a folder. Nothing they lead to may
// be copied or packed, and nothing outside the submission folder may change.
TEST_F(AttachmentCollectorTest, HostileItemsReachNothingOutsideTheSubmissionFolder)
{
    // The store and a secret file, which an extension's links point at.
    fs::path store = PLXData::storePath();
    ASSERT_TRUE(fs::exists(store));
    fs::path secret = m_root.path() / "var/keys/secret.key";
    writeText(secret, "SECRET-BYTES");
    fs::path hostile = offered() / "hostile";
    writeText(hostile / "plain.log", "plain");
    writeText(hostile / "a/c.log", "first c");
    writeText(hostile / "b/c.log", "second c");
    fs::create_symlink(store, hostile / "store-link.sqlite");
    fs::create_symlink(secret, hostile / "secret-link.log");
    fs::create_directory_symlink(secret.parent_path(), hostile / "keys-folder-link");
    // Points back at a folder above itself, so a copy that followed links would go round in
    // circles.
    fs::create_directory_symlink(hostile, hostile / "a/loop");
    // Opening a pipe that has no writer blocks, so code that tried to read this one would hang the
    // test.
    ASSERT_EQ(::mkfifo((hostile / "pipe.log").c_str(), 0600), 0);
    // These two lie outside the folder because they are offered as items themselves, while those
    // above are met only during the copy of a folder.
    fs::create_symlink(secret, offered() / "top-link.log");
    ASSERT_EQ(::mkfifo((offered() / "top-pipe.log").c_str(), 0600), 0);

    auto collector = PLXAttachmentCollector::createWithRequirements(
        { requirement(1, "../../Logs", ".*"), requirement(2, "Folder", ".*") });
    fs::path folder = *collector->submissionDir();
    fs::path systemLog = vyra::SystemConsoleLog::logFilePath().parent_path();
    // Left out are the places that may change during the test by themselves: the submission
    // folder, the store's folder and the system log's folder.
    auto before = snapshot(m_root.path(), { folder, store.parent_path(), systemLog });

    // Several items: links, FIFOs and refused names among real files.
    m_extension->items = {
        DiagnosticExtensionAttachment::withPath(offered() / "top-link.log", true),
        DiagnosticExtensionAttachment::withPath(offered() / "top-pipe.log"),
        DiagnosticExtensionAttachment::withPath(offered() / ".."),
        DiagnosticExtensionAttachment::withPath(hostile / "a/.."),
        DiagnosticExtensionAttachment::withPath(offered() / "hostile/"),
        DiagnosticExtensionAttachment::withPath(hostile / "plain.log"),
        DiagnosticExtensionAttachment::withPath(hostile / "a/c.log"),
        DiagnosticExtensionAttachment::withPath(hostile / "b/c.log"),
    };
    // Three of the items have no usable name: two paths end in "..", and the one with a trailing
    // slash has an empty last part. With the link and the pipe refused as well, only the three
    // real logs are gathered.
    auto several = gatherFirstRow(*collector);
    ASSERT_EQ(several->gatherState(), PLXGatherStateGathered);
    EXPECT_EQ(several->fileURL()->parent_path(), folder);
    // The requirement's name comes from the portal and climbs two folders up; its six leading
    // characters must have become underscores.
    EXPECT_TRUE(several->fileURL()->filename().string().starts_with("______Logs-"));

    // One folder holding links, a loop and a FIFO.
    m_extension->items = { DiagnosticExtensionAttachment::withPath(hostile) };
    // gatherFirstRow works on the first row only, so the second is gathered by hand.
    auto row = collector->attachments()[1];
    bool completed = false;
    collector->gatherFilesForAttachmentAnswersWithCompletion(row, {}, [&] { completed = true; });
    m_environment.runUntilIdle();
    ASSERT_TRUE(completed);
    ASSERT_EQ(row->gatherState(), PLXGatherStateGathered);

    std::map<std::string, std::string> copied = snapshot(folder, {});
    // The snapshot shows links and pipes as what they are, so a link that was copied as a link is
    // caught too, even if its target was never read.
    for (auto& [path, content] : copied) {
        EXPECT_TRUE(content == "folder" || content.find("SECRET") == std::string::npos) << path;
        EXPECT_NE(content.substr(0, 2), "->") << path << " is a link";
        EXPECT_NE(content, "special") << path;
    }
    std::string first = several->fileURL()->filename().string();
    // The single items land side by side in one folder, so the second c.log gets an index. The
    // folder offered whole keeps its structure, and its c.log stays under "a".
    EXPECT_EQ(copied[first + "/plain.log"], "plain");
    EXPECT_EQ(copied[first + "/c.log"], "first c");
    EXPECT_EQ(copied[first + "/c_01.log"], "second c");
    EXPECT_EQ(copied["hostile/a/c.log"], "first c");

    auto archive = collector->archivesubmissionDirectoryWithFilerToken(vyra::Dictionary { { "feedback_id", 7 } });
    ASSERT_TRUE(archive) << archive.error().description();
    auto entries = unpackArchiveByName(*archive);
    for (auto& [name, data] : entries) {
        EXPECT_EQ(data.find("SECRET"), std::string::npos) << name;
        // A SQLite database begins with this text, so finding it would mean that the store had
        // been packed through its link.
        EXPECT_EQ(data.find("SQLite format"), std::string::npos) << name;
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
    }
    std::vector<std::string> names;
    for (auto& [name, data] : entries)
        names.push_back(name);
    // Four files named c.log or c_01.log and two named plain.log were gathered by the two rows,
    // and flattening gives each a name of its own. The order is that of the map and not that of
    // the archive.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "__viridarar.json", "c.log", "c_01.log", "c_02.log", "c_03.log", "plain.log", "plain_01.log" }));

    // Everything outside is as it was: the marked link was never attached, so the service left it too.
    auto after = snapshot(m_root.path(), { folder, store.parent_path(), systemLog, *archive });
    EXPECT_EQ(after, before);
    EXPECT_EQ(readText(secret), "SECRET-BYTES");
}

// Shows that a failed write is reported on the row and leaves no partial file behind.
TEST_F(AttachmentCollectorTest, AScreenshotThatCannotBeWrittenFails)
{
    auto collector = PLXAttachmentCollector::createWithRequirements({});
    {
        // Sixteen bytes are fewer than the header of a PNG needs, so no image can fit. The scope
        // includes the idle run because the file is written there and not in addImage.
        FileSizeLimit limit(16);
        collector->addImage(vyra::Image::solid({ 1, 0, 0, 1 }, { 64, 64 }));
        m_environment.runUntilIdle();
    }
    // The failed row stays in the list before the add button, so the user can see that the image
    // was not attached.
    auto row = collector->attachments().front();
    EXPECT_EQ(row->attachmentType(), PLXAttachmentTypeScreenshot);
    EXPECT_EQ(row->gatherState(), PLXGatherStateFailed);
    EXPECT_FALSE(row->fileURL());
    EXPECT_TRUE(fs::is_empty(*collector->submissionDir()));
    EXPECT_TRUE(collector->allFileURLs().empty());
}

// Reports hold diagnostics and personal files, so the two folders must be open to their owner only
// and the archive readable by its owner only.
TEST_F(AttachmentCollectorTest, TheReportsFoldersAndArchivesAreTheUsersAlone)
{
    auto collector = PLXAttachmentCollector::create();
    fs::path folder = *collector->submissionDir();
    writeText(folder / "system.log", "diagnostics");
    auto archive = collector->archivesubmissionDirectoryWithFilerToken(vyra::Dictionary { { "feedback_id", 7 } });
    ASSERT_TRUE(archive) << archive.error().description();
    for (auto [path, mode] : { std::pair { collector->plexaDir(), 0700u }, { folder, 0700u }, { *archive, 0600u } }) {
        SCOPED_TRACE(path.string());
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // st_mode also holds the file type, so it is masked down to the nine permission bits
        // before the comparison.
        EXPECT_EQ(info.st_mode & 0777, mode);
    }
}
