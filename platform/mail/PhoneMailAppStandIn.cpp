/*
 * Keeps at most one receiver in the process, which answers a changed include-mail key by
 * synchronizing that key of the watch mail domain. The token, guarded by one lock, tells whether
 * it is installed, so a repeated install or uninstall does nothing.
 */
#include "platform/mail/PhoneMailAppStandIn.h"

#include "platform/mail/MailboxDirectory.h"
#include "platform/mail/WatchMailService.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/AppPreferencesChangedMessage.h"

#include <mutex>

namespace vyra {

namespace {

std::mutex standInLock;
// Zero means not installed, which relies on addReceiver returning nonzero tokens.
int standInToken = 0;

}

void PhoneMailAppStandIn::install()
{
    std::lock_guard lock(standInLock);
    if (standInToken)
        return;
    standInToken = AppPreferencesChangedMessage::addReceiver(
        MailboxDirectory::kPhoneMailAppIdentifier, [](const AppPreferencesChangedMessage::Message& message) {
            if (message.key != WatchMailService::kIncludeMailKey)
                return;
            (void)WatchPrefsSyncManager().synchronizeVeskDomain(WatchMailService::kDomain, { message.key });
        });
}

void PhoneMailAppStandIn::uninstall()
{
    std::lock_guard lock(standInLock);
    if (!standInToken)
        return;
    AppPreferencesChangedMessage::removeReceiver(standInToken);
    standInToken = 0;
}

}
