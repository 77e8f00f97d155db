/*
 * Fills the address book with script lines and reads it back through ContactsStore, first with
 * access allowed, then denied, then allowed again. The stores are created after the commands they
 * check.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;
using namespace vyra::launcher;

// "contact" fills the phone's address book and "contacts deny" takes the programs' access away.
TEST(ContactsCommand, PeopleAreAddedWithTheirValuesAndAccessCanBeDenied)
{
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    auto run = [&](const std::string& text) {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << error;
        // The handler is looked up by the line's own first word, since the test uses both
        // "contact" and "contacts".
        const auto* command = LauncherCommands::find(line->command);
        EXPECT_NE(command, nullptr) << line->command;
        return command ? (*command)(context, *line) : Status(Error::withDescription("test", 1, "no command"));
    };
    // These must store nobody: the count of one person at the end would otherwise be higher.
    for (const char* refused :
        { "contact Ada", "contact Ada Lovelace phone", "contact Ada Lovelace fax 123", "contacts", "contacts maybe" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(run(refused).ok());
    }
    ASSERT_TRUE(run("contact Ada Lovelace phone \"(555) 123-4567\" email ada@example.com").ok());
    auto book = ContactsStore::create();
    ASSERT_TRUE(book);
    // The number was entered as "(555) 123-4567" and is found by its international form: without
    // punctuation it is 5551234567, the last ten digits of 15551234567.
    auto match = book->personForValue(ContactsStore::Property::PhoneNumber, "+15551234567");
    ASSERT_TRUE(match);
    EXPECT_EQ(ContactsStore::compositeName(match->person), "Ada Lovelace");
    EXPECT_EQ(match->label, "mobile");
    EXPECT_EQ(book->values(match->person.identifier)->size(), 2u);

    ASSERT_TRUE(run("contacts deny").ok());
    EXPECT_EQ(ContactsStore::authorizationStatus(), ContactsStore::AuthorizationStatus::Denied);
    // Denied access gives an empty list rather than an error. The person reappears after "contacts
    // allow", so denial hides the data and does not delete it.
    EXPECT_TRUE(ContactsStore::create()->people()->empty());
    ASSERT_TRUE(run("contacts allow").ok());
    EXPECT_EQ(ContactsStore::create()->people()->size(), 1u);
}
