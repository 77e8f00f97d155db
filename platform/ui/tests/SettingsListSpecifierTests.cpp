/*
 * Checks how a settings row reaches the code behind it through method names. Target classes
 * publish their methods in a MethodTable; a Specifier keeps a target and the names of its getter,
 * setter and action, and these are resolved through the target's table. ListFile builds such rows
 * from a dictionary or a property list file, localizing titles and binding names on the way. The
 * record of missing names and the console log are shared by the whole process, so a test that
 * counts entries resets them first.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ListFile.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/Specifier.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The upper half of a two-level class chain. Its single getter gives a lookup that starts in the
// derived table something to find in the base.
class BaseTarget : public Object, public MethodTarget {
public:
    static const MethodTable& classMethodTable()
    {
        // Built once, on the first call, and kept until the program ends. Derived tables store a
        // pointer to it, so it must not be a temporary.
        static const MethodTable table = [] {
            MethodTable t("BaseTarget");
            t.add("baseValue", &BaseTarget::baseValue);
            return t;
        }();
        return table;
    }
    // The virtual step that leads from a plain MethodTarget to the table of the object's real
    // class. A subclass that adds methods has to override it, or lookups start at the base table
    // and miss the new names.
    const MethodTable& methodTable() const override { return classMethodTable(); }
    Value baseValue() { return "base"; }
};

class SampleTarget : public BaseTarget {
public:
    static const MethodTable& classMethodTable()
    {
        static const MethodTable table = [] {
            // Passing the base table links the two for inherited lookups. Calling the function
            // here also makes sure the base table exists first, whatever order the classes are
            // used in.
            MethodTable t("SampleTarget", &BaseTarget::classMethodTable());
            // No kind is passed to add, so getter, setter or action has to follow from the
            // signature of the member function.
            t.add("switchValue:", &SampleTarget::switchValue);
            t.add("setSwitchValue:specifier:", &SampleTarget::setSwitchValueSpecifier);
            t.add("setPlain:", &SampleTarget::setPlain);
            t.add("tapped:", &SampleTarget::tapped);
            t.add("reset", &SampleTarget::reset);
            return t;
        }();
        return table;
    }
    const MethodTable& methodTable() const override { return classMethodTable(); }

    Value switchValue(Specifier&) { return m_switch; }
    // Records the row's identifier as well as the value, which lets a test prove that the calling
    // row was passed along.
    void setSwitchValueSpecifier(const Value& v, Specifier& s)
    {
        m_switch = v.toBool();
        m_lastRow = s.identifier();
    }
    void setPlain(const Value& v) { m_plain = v; }
    void tapped(Specifier& s) { m_tapped.push_back(s.identifier()); }
    void reset() { ++m_resets; }

    // Starts as true so that a getter result differs from an empty value and a setter call with
    // false leaves a visible change.
    bool m_switch = true;
    std::string m_lastRow;
    Value m_plain;
    std::vector<std::string> m_tapped;
    int m_resets = 0;
};

}

TEST(SettingsListSpecifierTests, NamesNormaliseToOneMethod)
{
    // Colons are dropped and the letter after an inner colon is raised, so "specifier" becomes
    // "Specifier". A trailing colon simply disappears.
    EXPECT_EQ(MethodTable::normalizedName("setSwitchValue:specifier:"), "setSwitchValueSpecifier");
    EXPECT_EQ(MethodTable::normalizedName("switchValue:"), "switchValue");
    EXPECT_EQ(MethodTable::normalizedName("reset"), "reset");
    const auto& table = SampleTarget::classMethodTable();
    // The table takes either spelling, so callers need not normalise a name before asking.
    EXPECT_TRUE(table.has("setSwitchValueSpecifier", MethodTable::Kind::Setter));
    EXPECT_TRUE(table.has("setSwitchValue:specifier:", MethodTable::Kind::Setter));
    // Found through the base table.
    EXPECT_TRUE(table.has("baseValue", MethodTable::Kind::Getter));
    // Kinds do not mix.
    EXPECT_FALSE(table.has("switchValue:", MethodTable::Kind::Setter));
}

TEST(SettingsListSpecifierTests, GetterSetterAndActionsOfEveryArity)
{
    auto target = std::make_shared<SampleTarget>();
    // The setter name comes before the getter name in create; both are strings, so swapping them
    // would still compile.
    auto row = Specifier::create("Wrist", target, "setSwitchValue:specifier:", "switchValue:", {}, CellType::Switch);
    row->setIdentifier("WRIST");
    EXPECT_EQ(row->performGetter(), Value(true));
    // The result tells whether a method was found and run. It is true here although the value
    // being written is false.
    EXPECT_TRUE(row->performSetter(false));
    EXPECT_FALSE(target->m_switch);
    EXPECT_EQ(target->m_lastRow, "WRIST");
    EXPECT_EQ(row->performGetter(), Value(false));

    // The same row now points to a setter that takes the value alone; the caller's code does not
    // change with the number of arguments.
    row->setSetter("setPlain:");
    EXPECT_TRUE(row->performSetter(42));
    EXPECT_EQ(target->m_plain, Value(42));

    // This getter takes no row and lives in the base table, so the call covers both cases at once.
    row->setGetter("baseValue");
    EXPECT_EQ(row->performGetter(), Value("base"));

    auto button = Specifier::buttonSpecifier("Tap", target, "tapped:");
    button->setIdentifier("TAP");
    EXPECT_TRUE(button->performAction());
    button->setAction("reset");
    EXPECT_TRUE(button->performAction());
    // One entry after two performAction calls shows that the second went to reset alone.
    EXPECT_EQ(target->m_tapped, std::vector<std::string> { "TAP" });
    EXPECT_EQ(target->m_resets, 1);
}

TEST(SettingsListSpecifierTests, MissingNamesAreLoggedOnceAndDoNothing)
{
    // Both records outlive a single test, so leftovers from an earlier one would spoil the counts
    // below.
    MethodTable::resetMissingLog();
    SystemConsoleLog::clearRecentLines();
    auto target = std::make_shared<SampleTarget>();
    auto row = Specifier::create("Ghost", target, "setGhost:specifier:", "ghost:", {}, CellType::Switch);
    // Three rounds with two lookups each make six misses, but there are two distinct names, so the
    // count stays at 2.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(row->performGetter().isNull());
        EXPECT_FALSE(row->performSetter(true));
    }
    EXPECT_EQ(MethodTable::missingLogCount(), 2u);
    size_t mentions = 0;
    // The message quotes the name as the row spells it, colon included, and not in its normalised
    // form.
    for (const auto& line : SystemConsoleLog::recentLines()) {
        if (line.find("SampleTarget has no getter named \"ghost:\"") != std::string::npos)
            ++mentions;
    }
    EXPECT_EQ(mentions, 1u);
    EXPECT_TRUE(target->m_switch);
}

TEST(SettingsListSpecifierTests, RowsOutliveNoTarget)
{
    // Names may be given before there is a target, since they are looked up when the row is used.
    auto row = Specifier::create("Orphan", nullptr, "setSwitchValue:specifier:", "switchValue:", {}, CellType::Switch);
    {
        // This is the sole strong reference, so leaving the scope destroys the target while the
        // row still exists.
        auto target = std::make_shared<SampleTarget>();
        row->setTarget(target);
        EXPECT_EQ(row->performGetter(), Value(true));
    }
    // The target is held weakly: once it is gone the row answers null.
    EXPECT_TRUE(row->performGetter().isNull());
    EXPECT_FALSE(row->performSetter(false));
}

TEST(SettingsListSpecifierTests, PropertiesAndObjects)
{
    auto row = Specifier::create("Maps", nullptr, {}, {}, "MapsPane", CellType::Link);
    EXPECT_EQ(row->identifier(), "Maps"); // falls back to the name
    row->setIdentifier("com.example.maps");
    row->setProperty("isController", true);
    // A key the row has no accessor for is stored too, and the array keeps both elements.
    row->setProperty("custom", Array { 1, 2 });
    row->setBadgeNumber(3);
    EXPECT_EQ(row->identifier(), "com.example.maps");
    EXPECT_EQ(row->detailControllerClass(), "MapsPane");
    EXPECT_TRUE(row->property("isController").toBool());
    EXPECT_EQ(row->property("custom").size(), 2u);
    EXPECT_EQ(row->badgeNumber(), 3);
    // Nothing has set the flag yet, so a new row counts as enabled.
    EXPECT_TRUE(row->enabled());
    row->setEnabled(false);
    EXPECT_FALSE(row->enabled());

    auto record = std::make_shared<std::string>("section");
    row->setObjectProperty("sectionInfo", record);
    // Compares pointers: the row hands back the very object it was given, not a copy of the
    // string.
    EXPECT_EQ(row->objectProperty<std::string>("sectionInfo"), record);
    // Asking for the wrong type answers nothing, never a bad cast.
    EXPECT_EQ(row->objectProperty<int>("sectionInfo"), nullptr);

    // The cell kind written as a property changes the kind.
    row->setProperty(SpecifierKey::kCell, "Switch");
    // The row was created as a Link, so the typed accessor and the property must stay in step.
    EXPECT_EQ(row->cellType(), CellType::Switch);
}

TEST(SettingsListSpecifierTests, TitlesOfValues)
{
    auto row = Specifier::create("Japan", nullptr, {}, {}, {}, CellType::LinkList);
    // The three lists are matched by position: 100 is at index 2, which gives "Shikoku" as its
    // title and "S" as its short title.
    row->setValuesAndTitles({ 1, 10, 100 }, { "Hokkaido", "Honshu", "Shikoku" }, { "H", "Ho", "S" });
    EXPECT_EQ(row->titleForValue(10), "Honshu");
    // Numbers match by value, so a floating-point 10.0 finds the integer 10.
    EXPECT_EQ(row->titleForValue(10.0), "Honshu");
    EXPECT_EQ(row->titleForValue(100, true), "S");
    EXPECT_EQ(row->titleForValue(7), "");
    // A string is not converted to a number, so "10" has no match and the title is empty, just as
    // for the unknown 7.
    EXPECT_EQ(row->titleForValue("10"), "");
}

TEST(SettingsListSpecifierTests, HyperlinkFooterRangeStaysInsideText)
{
    auto group = Specifier::groupSpecifier();
    // The text has 10 characters and the link starts at 6, so the length of 100 is cut to 10 - 6 =
    // 4.
    Specifier::HyperlinkFooter footer { "Learn more", 6, 100, "http://example.invalid/help", {} };
    group->setHyperlinkFooter(footer);
    auto read = group->hyperlinkFooter();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->location, 6u);
    EXPECT_EQ(read->length, 4u);
    // A start beyond the text moves back to its end: 50 becomes 10, which leaves a length of 0 and
    // no linked characters.
    footer.location = 50;
    group->setHyperlinkFooter(footer);
    EXPECT_EQ(group->hyperlinkFooter()->location, 10u);
    EXPECT_EQ(group->hyperlinkFooter()->length, 0u);
}

TEST(SettingsListSpecifierTests, SortsByTitleIgnoringCase)
{
    // Plain byte order would give Alpha, Gamma, alpha, beta, because capitals sort first. With
    // case ignored, "Alpha" and "alpha" are equal and keep the order they came in.
    SpecifierList rows = { Specifier::create("beta", nullptr, {}, {}, {}, CellType::Link),
        Specifier::create("Alpha", nullptr, {}, {}, {}, CellType::Link),
        Specifier::create("alpha", nullptr, {}, {}, {}, CellType::Link),
        Specifier::create("Gamma", nullptr, {}, {}, {}, CellType::Link) };
    Specifier::sortByTitle(rows);
    std::vector<std::string> names;
    for (auto& r : rows)
        names.push_back(r->name());
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha", "alpha", "beta", "Gamma" }));
}

namespace {

// Holds nine items, of which two cannot become rows. The seven others keep their order, so the
// LinkList, ninth in the file, ends up at index 6.
Dictionary sampleListFile()
{
    Dictionary file;
    file["title"] = "TITLE";
    file["id"] = "SAMPLE";
    file["strings"] = "Sample";
    Array items;
    items.push_back(Dictionary { { "cell", "Group" }, { "label", "GROUP" }, { "footerText", "FOOTER" } });
    // "customKey" has no meaning to the loader and is there to show that extra keys are carried
    // over as properties.
    items.push_back(Dictionary { { "cell", "Switch" }, { "label", "WRIST" }, { "id", "WRIST_ID" },
        { "get", "switchValue:" }, { "set", "setSwitchValue:specifier:" }, { "customKey", 7 } });
    // This group names a preference key and its defaults domain but no getter or setter, so the
    // loader has to supply the preference pair itself.
    items.push_back(Dictionary { { "cell", "Group" }, { "label", "HAND" }, { "isRadioGroup", true }, { "key", "hand" },
        { "defaults", "com.example.sample" }, { "default", "left" } });
    items.push_back(Dictionary { { "cell", "ListItem" }, { "label", "LEFT" }, { "value", "left" } });
    items.push_back(Dictionary { { "cell", "ListItem" }, { "label", "RIGHT" }, { "value", "right" } });
    items.push_back(Dictionary { { "cell", "Link" }, { "label", "ABOUT" }, { "detail", "AboutPane" } });
    // An unknown cell kind and a plain string: each is skipped alone and does not stop the items
    // after it.
    items.push_back(Dictionary { { "cell", "Hologram" }, { "label", "BROKEN" } });
    items.push_back(Value("not a row"));
    items.push_back(Dictionary { { "cell", "LinkList" }, { "label", "SIZE" }, { "validValues", Array { 1, 2 } },
        { "validTitles", Array { "SMALL", "LARGE" } }, { "get", "missingGetter:" } });
    file["items"] = std::move(items);
    return file;
}

}

TEST(SettingsListSpecifierTests, ListFileBuildsBoundRows)
{
    MethodTable::resetMissingLog();
    auto target = std::make_shared<SampleTarget>();
    ListFile::Options options;
    options.target = target;
    std::vector<std::string> tablesAsked;
    // The angle brackets mark text that went through localization, so "<TITLE>" and the untouched
    // "SAMPLE" can be told apart. The table name comes from the file's "strings" entry.
    options.localize = [&](const std::string& key, const std::string& table) {
        tablesAsked.push_back(table);
        return "<" + key + ">";
    };
    auto contents = ListFile::specifiersFromDictionary(sampleListFile(), options);
    EXPECT_EQ(contents.title, "<TITLE>");
    EXPECT_EQ(contents.identifier, "SAMPLE");
    ASSERT_EQ(contents.specifiers.size(), 7u); // the unknown cell and the non-dictionary are skipped
    for (const auto& table : tablesAsked)
        EXPECT_EQ(table, "Sample");

    auto& group = contents.specifiers[0];
    EXPECT_TRUE(group->isGroup());
    EXPECT_EQ(group->footerText(), "<FOOTER>");

    auto& sw = contents.specifiers[1];
    EXPECT_EQ(sw->cellType(), CellType::Switch);
    EXPECT_EQ(sw->name(), "<WRIST>");
    EXPECT_EQ(sw->property("customKey"), Value(7));
    EXPECT_EQ(sw->performGetter(), Value(true));
    sw->performSetter(false);
    EXPECT_FALSE(target->m_switch);
    // The identifier is the item's "id" and not its label, which was localized to "<WRIST>".
    EXPECT_EQ(target->m_lastRow, "WRIST_ID");

    auto& radio = contents.specifiers[2];
    EXPECT_TRUE(radio->isRadioGroup());
    EXPECT_EQ(radio->getter(), ListFile::kReadPreferenceGetter);
    EXPECT_EQ(radio->setter(), ListFile::kWritePreferenceSetter);
    // An item's value is data to be stored, so it stays "left" while the label beside it is
    // localized.
    EXPECT_EQ(contents.specifiers[3]->value(), Value("left"));

    EXPECT_EQ(contents.specifiers[5]->detailControllerClass(), "AboutPane");
    auto& sizes = contents.specifiers[6];
    // Value 2 is second in "validValues", so it takes the second title, after localization.
    EXPECT_EQ(sizes->titleForValue(2), "<LARGE>");
    // SampleTarget has no preference access and no "missingGetter:"; both are logged, once each.
    EXPECT_EQ(
        MethodTable::missingLogCount(), 3u); // readPreferenceValue:, setPreferenceValue:specifier:, missingGetter:
    // The count had already reached three before this call, so names are checked while the rows
    // are being built. Using the missing getter now yields null and logs nothing new.
    EXPECT_TRUE(sizes->performGetter().isNull());
    EXPECT_EQ(MethodTable::missingLogCount(), 3u);
}

TEST(SettingsListSpecifierTests, ListFileFromDiskAndItsFailures)
{
    vyra::testing::ScopedRoot root;
    auto target = std::make_shared<SampleTarget>();
    ListFile::Options options;
    options.target = target;
    auto path = root.path() / "Sample.plist";
    // Writing the same dictionary to disk and loading it must give the same seven rows as the test
    // that skips the file.
    ASSERT_TRUE(PropertyListCodec::writeFile(Value(sampleListFile()), path, PropertyListCodec::Format::Xml).ok());
    auto loaded = ListFile::load(path, options);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->specifiers.size(), 7u);
    EXPECT_EQ(loaded->title, "TITLE"); // no localizer: the key itself

    EXPECT_FALSE(ListFile::load(root.path() / "Missing.plist", options).ok());
    // Overwrites the file with a valid property list whose top level is an array. Reading it
    // works, but load still fails, because rows can come from a dictionary only.
    ASSERT_TRUE(PropertyListCodec::writeFile(Value(Array { 1, 2 }), path, PropertyListCodec::Format::Xml).ok());
    EXPECT_FALSE(ListFile::load(path, options).ok());

    // Items that are no array give no rows, never a crash.
    Dictionary odd { { "items", "everything" } };
    EXPECT_TRUE(ListFile::specifiersFromDictionary(odd, options).specifiers.empty());
}
