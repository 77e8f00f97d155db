// Script commands of the phone's mail accounts and the watch's mail app:
//   mail add-account ID "NAME" [local] [inactive]   mail remove-account ID
//   mail add-mailbox ID PATH KIND                     mail rename-mailbox ID PATH "NAME"
//   mail alert-subsections [ID off...]               mail watch-shows
// Adding the first account starts the phone mail app's stand-in, so choices the companion app stores reach
// the watch as they would on a phone.
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/mail/PhoneMailAppStandIn.h"
#include "platform/mail/WatchMailService.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"

#include <algorithm>
#include <cstdlib>

namespace vyra::launcher {

namespace {

Status usageError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

Status addAccount(const std::vector<std::string>& arguments)
{
    // The subcommand itself is arguments[0], so the identifier is arguments[1], the name
    // arguments[2], and options start at 3. Both options may be given, in either order.
    if (arguments.size() < 3)
        return usageError("\"mail add-account\" takes an identifier and a name, then \"local\" or \"inactive\"");
    bool local = false;
    bool active = true;
    for (size_t i = 3; i < arguments.size(); ++i) {
        if (arguments[i] == "local")
            local = true;
        else if (arguments[i] == "inactive")
            active = false;
        else
            return usageError("unknown account option \"" + arguments[i] + "\"");
    }
    PhoneMailAppStandIn::install();
    return MailboxDirectory::shared().addAccount(arguments[1], arguments[2], local, active);
}

Status addMailbox(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 4)
        return usageError(
            "\"mail add-mailbox\" takes an account, a path and a kind (0-7; the root, 8, comes with the account)");
    char* end = nullptr;
    long kind = std::strtol(arguments[3].c_str(), &end, 10);
    // Refuses trailing characters and values outside the range: "2x" leaves end at the "x", and 8
    // is turned away because the root mailbox is not added by hand.
    if (!end || *end || kind < 0 || kind > 7)
        return usageError("a mailbox kind lies between 0 and 7");
    return MailboxDirectory::shared().addMailbox(arguments[1], arguments[2], kind);
}

// The phone mail app's notification section with its subsections: VIP senders, notify-me threads and each
// active account, all showing alerts but those named before "off".
Status alertSubsections(const std::vector<std::string>& arguments)
{
    std::vector<std::string> off;
    // Pairs start behind the subcommand, and the i + 1 bound keeps the second half of a pair in
    // range. "alert-subsections A off B off" has five arguments and is read at i = 1 and 3.
    for (size_t i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i + 1] != "off")
            return usageError("\"mail alert-subsections\" takes pairs of an identifier and off");
        off.push_back(arguments[i]);
    }
    // With the subcommand counted, whole pairs make an odd size. An even size means an identifier
    // was left without its "off", which the loop above skips silently. No setting has been touched
    // yet at this point.
    if (arguments.size() % 2 == 0)
        return usageError("\"mail alert-subsections\" takes pairs of an identifier and off");
    AlertSectionInfo section;
    section.sectionID = MailboxDirectory::kPhoneMailAppIdentifier;
    section.displayName = "Mail";
    section.alertType = 5;
    std::vector<std::string> identifiers { "com.quelm.teshmail.bulletin-subsection.VIP",
        "com.quelm.teshmail.bulletin-subsection.ThreadNotify" };
    for (const auto& account : MailboxDirectory::shared().activeAccounts()) {
        // Local accounts get no subsection, even when they are active.
        if (!account->isLocal())
            identifiers.push_back(account->uniqueIdentifier());
    }
    for (const auto& identifier : identifiers) {
        AlertSectionInfo subsection;
        subsection.sectionID = identifier;
        // Each subsection is given an explicit value, so one that an earlier line turned off is
        // set to show again unless this line names it too. Names are compared exactly, and one
        // that fits no subsection has no effect.
        subsection.showsOnExternalDevices = std::find(off.begin(), off.end(), identifier) == off.end();
        section.subsections.push_back(subsection);
    }
    return AlertSettingsGateway::shared().setSectionInfoForSectionID(section, section.sectionID);
}

// Subcommands whose argument count is tested here fall through to the last error when the count is
// wrong. The others check their own arguments and give a more precise message. Of all of them,
// watch-shows alone prints a line; the rest just return their status.
LauncherCommands::Registration mailCommand("mail",
    "mail add-account ID NAME [local] [inactive] | remove-account ID | add-mailbox ID PATH KIND | "
    "rename-mailbox ID PATH NAME | alert-subsections [ID off...] | watch-shows",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        const auto& arguments = line.arguments;
        if (arguments.empty())
            return usageError("\"mail\" needs a subcommand");
        const std::string& sub = arguments[0];
        if (sub == "add-account")
            return addAccount(arguments);
        if (sub == "remove-account" && arguments.size() == 2)
            return MailboxDirectory::shared().removeAccount(arguments[1]);
        if (sub == "add-mailbox")
            return addMailbox(arguments);
        if (sub == "rename-mailbox" && arguments.size() == 4)
            return MailboxDirectory::shared().renameMailbox(arguments[1], arguments[2], arguments[3]);
        if (sub == "alert-subsections")
            return alertSubsections(arguments);
        if (sub == "watch-shows" && arguments.size() == 1) {
            // Lets work queued by earlier lines finish first, so the answer reflects their changes
            // and not a state in between.
            context.environment.runUntilIdle();
            auto pairing = WatchPrefsSync::activeWatch();
            // The mailbox shown is looked up by pairing, so without an active watch there is no
            // pairingID to ask with.
            if (!pairing)
                return usageError("no watch is paired");
            context.print(
                "watch mail shows: " + WatchMailService::describe(WatchMailService::shownMailbox(pairing->pairingID)));
            return Status::success();
        }
        return usageError("unknown or malformed \"mail " + sub + "\"");
    });

}

}
