/*
 * Tests the contact picker and what surrounds it: the contact book, the form for a new person, the
 * contact card and the monogram images. The fixture fills a fresh book with four people, and most
 * picker tests pair it with a delegate that records calls and answers from plain fields. Tests
 * refer to people through `ids`, which follows the order they were added in.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/ContactInsertEditorController.h"
#include "platform/store/ContactMonogramRenderer.h"
#include "platform/store/ContactPickerController.h"
#include "platform/store/ContactViewController.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class ContactPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        book = ContactsStore::create();
        ASSERT_TRUE(book);
        // Each person covers a case: ids[0] has only an e-mail address, ids[1] only a phone
        // number, ids[2] neither, and ids[3] a number but no last name. Tests count on this order
        // and on these values.
        auto added = book->addPeople({
            { { 0, "Grace", "Hopper", "" },
                { { ContactsStore::Property::EmailAddress, "work", "grace@example.com" } } },
            { { 0, "Ada", "Lovelace", "" }, { { ContactsStore::Property::PhoneNumber, "mobile", "5551234567" } } },
            { { 0, "Alan", "Kay", "" }, {} },
            { { 0, "Cher", "", "" }, { { ContactsStore::Property::PhoneNumber, "home", "5559876543" } } },
        });
        ASSERT_TRUE(added.ok());
        ids = added.value();
    }

    // Writes down what the picker reports and answers its questions from fields a test can change
    // in between.
    class RecordingDelegate : public ContactPickerDelegate {
    public:
        void peoplePickerDidCancel(ContactPickerController&) override { ++cancels; }
        void peoplePickerInsertEditorDidComplete(ContactPickerController&, const ContactsStore::Person* person) override
        {
            // The marker tells a call without a person from no call at all, which leaves the
            // string empty.
            inserted = person ? ContactsStore::compositeName(*person) : "<none>";
        }
        bool peoplePickerShouldContinueAfterSelectingPerson(
            ContactPickerController&, const ContactsStore::Person& person, TableViewCell*) override
        {
            chosen.push_back(person.identifier);
            return false;
        }
        bool peoplePickerShouldShowInsertEditor(ContactPickerController&) override { return insertEditor; }
        bool peoplePickerCanSelectPerson(ContactPickerController&, int64_t recordID) override
        {
            return recordID != refused;
        }
        int cancels = 0;
        std::string inserted;
        std::vector<int64_t> chosen;
        // No person in the book has the invalid identifier, so by default nobody is refused.
        int64_t refused = ContactsStore::kInvalidRecordID;
        bool insertEditor = true;
    };

    // Makes a picker that enables only people with at least one e-mail address or phone number,
    // which leaves out ids[2]. The delegate can refuse further people.
    std::shared_ptr<ContactPickerController> makePicker(const std::shared_ptr<RecordingDelegate>& delegate)
    {
        auto picker = ContactPickerController::create(book);
        auto predicate = PredicateFilter::withFormat("(emailAddresses.@count > 0) OR (phoneNumbers.@count > 0)");
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
        // returning a picker cannot do. Hence the second test before the value is used.
        EXPECT_TRUE(predicate.ok());
        if (predicate.ok())
            picker->setPredicateForEnablingPerson(predicate.value());
        picker->setDelegate(delegate);
        return picker;
    }

    // Members are destroyed in reverse order, so the environment and the root outlive the book
    // that was made under them.
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<ContactsStore> book;
    std::vector<int64_t> ids;
};

TEST_F(ContactPickerTest, PeopleAreListedByLastNameAndEnabledByThePredicateAndTheDelegate)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    // She has an e-mail address and so passes the predicate; only the delegate's answer can
    // disable her row.
    delegate->refused = ids[0];
    auto picker = makePicker(delegate);
    picker->setPrompt("Choose one");
    EXPECT_EQ(picker->navigationItem()->prompt(), "Choose one");
    const auto& rows = picker->loadedSpecifiers();
    struct Case {
        const char* name;
        bool enabled;
    };
    // In the expected order, by the keys Cher, Hopper, Kay and Lovelace, which differs from the
    // order of adding.
    const Case cases[] = {
        { "Cher", true }, // no last name: sorted by the first
        { "Grace Hopper", false }, // the delegate refuses her
        { "Alan Kay", false }, // no number and no address
        { "Ada Lovelace", true },
    };
    // The list has one row more than there are people: row 0 is no person, so person i is at row i
    // + 1.
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[i + 1]->name(), cases[i].name);
        EXPECT_EQ(rows[i + 1]->enabled(), cases[i].enabled);
    }
}

TEST_F(ContactPickerTest, OnlyEnabledPeopleCanBeChosenAndCancelTellsTheDelegate)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto picker = makePicker(delegate);
    (void)picker->loadedSpecifiers();
    // The first has no value to pass the predicate and the second is not in the book, so only the
    // third choice may reach the delegate.
    picker->choosePersonWithRecordID(ids[2]);
    picker->choosePersonWithRecordID(9999);
    picker->choosePersonWithRecordID(ids[1]);
    EXPECT_EQ(delegate->chosen, (std::vector<int64_t> { ids[1] }));
    picker->cancel();
    EXPECT_EQ(delegate->cancels, 1);
    picker->setDelegate(nullptr);
    picker->cancel();
    EXPECT_EQ(delegate->cancels, 1) << "a picker without delegate calls nobody";
}

TEST_F(ContactPickerTest, TheInsertPathSavesTheNewPersonAndListsIt)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto picker = makePicker(delegate);
    (void)picker->loadedSpecifiers();
    auto added = picker->insertPerson(
        { 0, "Edsger", "Dijkstra", "" }, { { ContactsStore::Property::EmailAddress, "work", "ed@example.com" } });
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(delegate->inserted, "Edsger Dijkstra");
    // A person's row is identified by "person-" and the record's identifier, and has to be there
    // without the test reloading the list.
    auto row = picker->specifierForID("person-" + std::to_string(added.value()));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->enabled());
    // Read through a second store object, which shows that the value was saved and is not just
    // held by the picker's book.
    EXPECT_EQ(ContactsStore::create()->values(added.value())->size(), 1u);
}

TEST_F(ContactPickerTest, WithoutAccessTheBookReadsNothing)
{
    struct Case {
        const char* name;
        std::optional<ContactsStore::AuthorizationStatus> stored;
        bool access;
    };
    // The order matters: each status stays stored for the cases after it. The first relies on
    // nothing having been set yet, and the last shows that the people come back once access does.
    const Case cases[] = {
        { "nothing stored: authorized", std::nullopt, true },
        { "denied", ContactsStore::AuthorizationStatus::Denied, false },
        { "restricted", ContactsStore::AuthorizationStatus::Restricted, false },
        { "not asked yet", ContactsStore::AuthorizationStatus::NotDetermined, false },
        { "authorized again", ContactsStore::AuthorizationStatus::Authorized, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            ASSERT_TRUE(ContactsStore::setAuthorizationStatus(*c.stored).ok());
        }
        auto reader = ContactsStore::create();
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->hasAccess(), c.access);
        // Without access the reads still succeed and give empty lists, which is why the results
        // are dereferenced in every case.
        EXPECT_EQ(reader->people()->size(), c.access ? 4u : 0u);
        EXPECT_EQ(reader->person(ids[1]).has_value(), c.access);
        EXPECT_EQ(reader->values(ids[1])->size(), c.access ? 1u : 0u);
        // The number was stored as 5551234567, so the lookup has to match it without regard to the
        // dashes.
        EXPECT_EQ(reader->personForValue(ContactsStore::Property::PhoneNumber, "555-123-4567").has_value(), c.access);
    }
}

TEST_F(ContactPickerTest, MonogramsShowTheInitialsOnADiscOfTheDiameter)
{
    struct Case {
        ContactsStore::Person person;
        const char* initials;
    };
    // Initials are capitals even for lower-case names. "É" takes two bytes in UTF-8, so a whole
    // character has to be taken and not a byte. Leading spaces are skipped, and a person without
    // any name has no initials.
    const Case cases[] = {
        { { 0, "ada", "lovelace", "" }, "AL" },
        { { 0, "Émile", "", "" }, "É" },
        { { 0, "", "", "  zed" }, "Z" },
        { { 0, "", "", "" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initials);
        EXPECT_EQ(ContactMonogramRenderer::initialsForPerson(c.person), c.initials);
    }
    ContactMonogramRenderer renderer(ContactMonogramRenderer::kStyleFilled, 32);
    auto image = renderer.monogramForPerson(cases[0].person);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size { 32, 32 }));
    auto context = GraphicsContext::createImageContext(*image);
    // Sizes are in points and pixels are counted at the image's scale: at scale 2 the point (16,
    // 2) is pixel (32, 4). It lies 14 from the centre (16, 16), within the radius of 16, while the
    // corner lies about 22.6 away. Component 3 is the alpha.
    double scale = image->scale();
    EXPECT_EQ(context->rawPixelAt(0, 0)[3], 0) << "outside the disc";
    EXPECT_EQ(context->rawPixelAt(int(16 * scale), int(2 * scale))[3], 255) << "inside the disc";
}

TEST_F(ContactPickerTest, ACardHighlightsOneValueOfAProperty)
{
    // With these two the person has three values in this order: the mobile number, the e-mail
    // address and the work number.
    ASSERT_TRUE(book->addValue(ids[1], { ContactsStore::Property::EmailAddress, "home", "ada@example.com" }).ok());
    ASSERT_TRUE(book->addValue(ids[1], { ContactsStore::Property::PhoneNumber, "work", "5550001111" }).ok());
    auto card = ContactViewController::createForPerson(book, *book->person(ids[1]));
    ASSERT_EQ(card->displayedValues().size(), 3u);
    // The index passed counts only values of that property, while highlightedValueIndex counts all
    // displayed values: phone number 1 is value 2.
    card->setHighlightedValue(ContactsStore::Property::PhoneNumber, 1);
    EXPECT_EQ(card->highlightedValueIndex(), 2u) << "the second phone number, after the e-mail address";
    // There is one e-mail address, so index 3 matches nothing, and the earlier highlight has to go
    // as well.
    card->setHighlightedValue(ContactsStore::Property::EmailAddress, 3);
    EXPECT_FALSE(card->highlightedValueIndex()) << "out of range: none";
    auto unknown = ContactViewController::createForUnknownPerson(
        book, { { ContactsStore::Property::PhoneNumber, ContactsStore::kMainPhoneLabel, "+15550002222" } });
    EXPECT_TRUE(unknown->isUnknownPerson());
    EXPECT_EQ(unknown->person().identifier, ContactsStore::kInvalidRecordID);
    const auto& rows = unknown->loadedSpecifiers();
    // The first row shows the number as a title, the second is the value itself under its label.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->name(), "+15550002222");
    EXPECT_EQ(rows[1]->name(), "Main") << "the system's own label by name";
    EXPECT_EQ(unknown->valueForSpecifier(rows[1]), Value("+15550002222"));
}

TEST_F(ContactPickerTest, TheAddButtonPushesTheNewContactFormWhoseDoneSavesThePerson)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto picker = makePicker(delegate);
    // The form is pushed onto a navigation controller, so the picker has to be the root of one for
    // this test.
    auto navigation = NavigationController::createWithRootViewController(picker);
    (void)navigation->view();
    auto add = picker->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(add) << "the delegate wants the insert editor";
    picker->showInsertEditor();
    // Lets the push finish before the top controller is looked at.
    environment.runUntilIdle();
    auto editor = std::dynamic_pointer_cast<ContactInsertEditorController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // A refused save leaves the form in use: the same editor is filled in and saved below.
    EXPECT_FALSE(editor->done().ok()) << "an empty form saves nothing";
    const std::pair<const char*, const char*> fields[] = {
        { ContactInsertEditorController::kFirstNameRowID, "Edsger" },
        { ContactInsertEditorController::kLastNameRowID, "Dijkstra" },
        { ContactInsertEditorController::kEmailRowID, "ed@example.com" },
    };
    for (const auto& [identifier, text] : fields)
        editor->setValueForSpecifier(Value(text), editor->specifierForID(identifier));
    auto added = editor->done();
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(delegate->inserted, "Edsger Dijkstra");
    auto values = book->values(added.value());
    ASSERT_TRUE(values.ok());
    // The phone row was left empty, and an empty row must not be stored as a value.
    ASSERT_EQ(values->size(), 1u);
    EXPECT_EQ((*values)[0].property, ContactsStore::Property::EmailAddress);

    picker->showInsertEditor();
    environment.runUntilIdle();
    editor = std::dynamic_pointer_cast<ContactInsertEditorController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // Cancelling also reports to the delegate, with a null person, which replaces the name
    // recorded above.
    editor->cancel();
    EXPECT_EQ(delegate->inserted, "<none>");

    delegate->insertEditor = false;
    // Set again after its answer has changed; the button has to be gone once this call returns.
    picker->setDelegate(delegate);
    EXPECT_FALSE(picker->navigationItem()->rightBarButtonItem()) << "no Add button without the insert editor";
}

}
