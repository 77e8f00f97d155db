/*
 * Turns the archived include-mail choice of a watch into the mailbox it shows, and that into a
 * short text. shownMailbox fetches the stored bytes, decodeIncludeMail checks them step by step
 * and describe words the result. A failed check gives nullopt instead of an error, so a missing
 * choice and an unreadable one look alike to callers.
 */
#include "platform/mail/WatchMailService.h"

#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/WatchPrefsSync.h"

#include <algorithm>

extern "C" {
const char* const WatchMailServiceLinesOfPreviewKey = "VeskMailLinesOfPreview";
const char* const WatchMailServiceFlagStyleKey = "VeskMailFlagStyle";
const char* const WatchMailServiceAskBeforeDeletingKey = "VeskMailAskBeforeDeleting";
const char* const WatchMailServiceOrganizeByThreadKey = "VeskMailOrganizeByThread";
const uint32_t WatchMailServiceDefaultLinesOfPreview = 2;
const uint32_t WatchMailServiceDefaultFlagStyle = 0;
const bool WatchMailServiceDefaultAskBeforeDeleting = false;
const bool WatchMailServiceDefaultOrganizeByThread = true;
}

namespace vyra {

namespace KAF = KeyedArchiveFormat;

const std::vector<std::string>& WatchMailService::allowedMailboxClasses()
{
    static const std::vector<std::string> classes { kMailboxClass, kUnifiedMailboxClass, kSharedMailboxClass,
        kAccountMailboxClass };
    return classes;
}

std::optional<WatchMailService::ShownMailbox> WatchMailService::decodeIncludeMail(const std::vector<uint8_t>& archive)
{
    auto parsed = PropertyListCodec::parse(archive);
    if (!parsed || (*parsed)[KAF::kArchiverKey].toString() != KAF::kArchiverName)
        return std::nullopt;
    const Value& root = (*parsed)[KAF::kRootKey];
    const Array* objects = (*parsed)[KAF::kObjectsKey].ifArray();
    if (!root.isDictionary() || !objects)
        return std::nullopt;
    // A root without a usable reference falls back to -1 and is refused below. With one object in
    // the array, index 0 passes and index 1 does not.
    int64_t index = root[KAF::kReferenceKey].toInteger(-1);
    if (index < 0 || static_cast<size_t>(index) >= objects->size())
        return std::nullopt;
    const Value& object = (*objects)[static_cast<size_t>(index)];
    ShownMailbox shown;
    shown.className = object[KAF::kClassKey].toString();
    const auto& allowed = allowedMailboxClasses();
    // The base class is on the allowed list, yet as the root object it is refused like a foreign
    // one.
    if (std::find(allowed.begin(), allowed.end(), shown.className) == allowed.end() || shown.className == kMailboxClass)
        return std::nullopt;
    if (shown.className == kAccountMailboxClass) {
        shown.accountUniqueIdentifier = object[kAccountKey].toString();
        shown.mailboxURL = object[kURLKey].toString();
        // An account mailbox needs both parts; with only the account identifier the whole choice
        // is refused.
        if (shown.accountUniqueIdentifier.empty() || shown.mailboxURL.empty())
            return std::nullopt;
    } else {
        // The two other classes are told apart by class and type alone; their account fields stay
        // empty.
        shown.type = object[kTypeKey].toInteger();
    }
    return shown;
}

std::optional<WatchMailService::ShownMailbox> WatchMailService::shownMailbox(const std::string& pairingID)
{
    Value stored = WatchPrefsSync::watchSideValue(pairingID, kDomain, kIncludeMailKey);
    if (!stored.isData())
        return std::nullopt;
    return decodeIncludeMail(stored.data());
}

std::string WatchMailService::describe(const std::optional<ShownMailbox>& mailbox)
{
    if (!mailbox)
        return "none";
    // Type 7, the number of MailboxUid::kInbox, gets words of its own; type 6 would read "unified
    // 6".
    if (mailbox->className == kUnifiedMailboxClass)
        return mailbox->type == 7 ? "all inboxes" : "unified " + std::to_string(mailbox->type);
    if (mailbox->className == kSharedMailboxClass)
        return "shared " + std::to_string(mailbox->type);
    return mailbox->accountUniqueIdentifier + " " + mailbox->mailboxURL;
}

}
