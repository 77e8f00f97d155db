// "cloud-account": the phone's own cloud account, set by a script before the program starts
// ("cloud-account owner@example.com 123").
#include "platform/account/UserAccount.h"
#include "platform/account/UserAccountStore.h"
#include "platform/launcher/LauncherCommands.h"

namespace vyra::launcher {

namespace {

// A namespace-scope object, constructed during static initialisation; nothing in this file calls
// the handler directly.
LauncherCommands::Registration cloudAccountCommand("cloud-account",
    "cloud-account USER PERSON_ID - the phone is signed in to this cloud account",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // The count is tested first, so both indexes are valid. Neither part may be empty, as both
        // go into the account.
        if (line.arguments.size() != 2 || line.arguments[0].empty() || line.arguments[1].empty())
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"cloud-account\" takes a user name and a person ID");
        // The person ID also forms the first argument: 123 gives "cloud-123".
        auto account
            = std::make_shared<UserAccount>("cloud-" + line.arguments[1], UserAccount::kTypeCloud, line.arguments[0]);
        account->setPersonID(line.arguments[1]);
        // The person ID is set before the shared store receives the account.
        UserAccountStore::shared()->addAccount(account);
        context.print("the phone is signed in to " + line.arguments[0]);
        return Status::success();
    });

}

}
