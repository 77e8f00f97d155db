// "contact" and "contacts": people in the phone's address book, and whether programs may read it.
#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ScriptLine.h"
#include "platform/store/ContactsStore.h"

namespace vyra::launcher {

namespace {

LauncherCommands::Registration contactCommand("contact",
    "contact FIRST LAST [phone NUMBER | email ADDRESS]... - adds a person to the phone's address book (labels "
    "\"mobile\" and \"home\")",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        const auto& arguments = line.arguments;
        // Two names and whole pairs make an even count: "Ann Lee phone 555" has four arguments and
        // passes, "Ann Lee phone" has three and does not. The loop below relies on this when it
        // reads arguments[i + 1] without a test of its own.
        if (arguments.size() < 2 || arguments.size() % 2 != 0)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "\"contact\" takes a first and a last name, then pairs of phone or email and a value");
        ContactsStore::NewPerson entry { { 0, arguments[0], arguments[1], "" }, {} };
        // The entry is filled completely before the address book is opened, so a line with one bad
        // word adds nobody, even if its earlier pairs were good. A kind may repeat: two phone
        // pairs give two numbers, both with the label "mobile".
        for (size_t i = 2; i < arguments.size(); i += 2) {
            if (arguments[i] == "phone")
                entry.values.push_back({ ContactsStore::Property::PhoneNumber, "mobile", arguments[i + 1] });
            else if (arguments[i] == "email")
                entry.values.push_back({ ContactsStore::Property::EmailAddress, "home", arguments[i + 1] });
            else
                return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                    "\"contact\" values are \"phone\" or \"email\", not \"" + arguments[i] + "\"");
        }
        auto book = ContactsStore::create();
        if (!book)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "the address book cannot be opened");
        auto added = book->addPeople({ entry });
        if (!added.ok())
            return added.error();
        // The printed name is composed from the entry built here, not from what addPeople
        // returned, and it appears after the add succeeded.
        context.print("contact " + ContactsStore::compositeName(entry.person));
        return Status::success();
    });

LauncherCommands::Registration contactsCommand("contacts",
    "contacts allow|deny - whether programs of the phone may read the address book",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // Past this test the argument is one of the two words, so the comparison below can take
        // whatever is not "allow" as "deny".
        if (line.arguments.size() != 1 || (line.arguments[0] != "allow" && line.arguments[0] != "deny"))
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"contacts\" takes \"allow\" or \"deny\"");
        bool allow = line.arguments[0] == "allow";
        if (auto status = ContactsStore::setAuthorizationStatus(
                allow ? ContactsStore::AuthorizationStatus::Authorized : ContactsStore::AuthorizationStatus::Denied);
            !status.ok())
            return status;
        context.print(std::string("contacts ") + (allow ? "allowed" : "denied"));
        return Status::success();
    });

}

}
