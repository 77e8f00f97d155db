/*
 * Defines the strings behind the exported mail constants: setting keys, swipe action values,
 * notification names and the keys of their details. The header has to be included first. A const
 * variable at namespace scope is otherwise private to its source file in C++, and only the earlier
 * extern declarations make these visible to other code.
 */
#include "MFMailConstants.h"

#include "platform/mail/WatchMailService.h"

extern "C" {
const char* const MailDefaultsChangedNotification = "MailDefaultsChangedNotification";
const char* const DecelerationKey = "Deceleration";
const char* const LinesOfPreviewKey = "LinesOfPreview";
const char* const ShowMessageDeleteConfirmationKey = "ShowMessageDeleteConfirmation";
const char* const ShowToCCIndicatorsKey = "ShowToCCIndicators";
const char* const BlockRemoteImagesKey = "BlockRemoteImages";
// This value and the next end in "Key", unlike the setting keys around them. The text is what gets
// looked up, so it cannot be shortened to match.
const char* const POPDeleteIntervalKey = "POPDeleteIntervalKey";
const char* const AuthSchemeKey = "AuthSchemeKey";
const char* const DisableThreadingKey = "DisableThreading";
const char* const DisableQuoteIncrease = "DisableQuoteIncrease";
// The text differs from the variable's name, so search for "ReplyToSelf" when looking for the
// stored setting.
const char* const BCCSelfKey = "ReplyToSelf";
const char* const OutgoingAccountKey = "outgoing_key";
const char* const AccountKey = "account";
const char* const FlagStyleKey = "FlagStyle";
const char* const FlagStyleColor = "color";
const char* const FlagStyleShape = "shape";
// The names cross over: the right-swipe action is kept under the left-edge key and the other way round.
const char* const RightSwipeActionKey = "LeftEdgeSwipeAction";
// Code that reads RightSwipeActionKey therefore looks up "LeftEdgeSwipeAction", and this one
// "RightEdgeSwipeAction".
const char* const LeftSwipeActionKey = "RightEdgeSwipeAction";
const char* const SwipeActionNone = "SwipeActionNone";
const char* const SwipeActionRead = "SwipeActionRead";
const char* const SwipeActionFlag = "SwipeActionFlag";
const char* const SwipeActionArchive = "SwipeActionArchive";
const char* const SwipeActionTrash = "SwipeActionTrash";
const char* const SwipeActionAlternateDestructiveAction = "SwipeActionAlternateDestructiveAction";
// Taken from the mail service, so that the exported names and the service cannot drift apart.
const char* const kVeskMailBridgeSettingsDomain = vyra::WatchMailService::kDomain;
const char* const kIncludeMailKey = vyra::WatchMailService::kIncludeMailKey;
const char* const ParlockSourceMessageFlagsChanged = "ParlockSourceMessageFlagsChanged";
const char* const ParlockSourceMessagesAdded = "ParlockSourceMessagesAdded";
const char* const ParlockSourceServerSearchResultsAdded = "ParlockSourceServerSearchResultsAdded";
const char* const ParlockSourceMessagesCompacted = "ParlockSourceMessagesCompacted";
const char* const ParlockSourceRemoteCountChanged = "ParlockSourceRemoteCountChanged";
const char* const ParlockSourceConversationHasMerged = "ParlockSourceConversationHasMerged";
const char* const ParlockSourceDidReload = "ParlockSourceDidReload";
const char* const ParlockSourceDidFinishSearch = "ParlockSourceDidFinishSearch";
// These last four are short, general words, unlike the notification names above, which repeat
// their variable names.
const char* const ParlockSourceNotificationsMessageKey = "Message";
const char* const ParlockSourceNotificationsConversationIDKey = "ConversationID";
const char* const ParlockSourceNotificationsOldConversationIDKey = "OldConversationID";
const char* const ParlockSourceNotificationsDispatchGroupKey = "DispatchGroup";
}
